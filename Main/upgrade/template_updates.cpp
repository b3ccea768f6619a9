// The template operations of the upgrade chain: bundled copies over the
// user's, and fixes of fragments older default templates held.
#include "Main/upgrade/UpdateManager.h"

#include "Main/config.h"
#include "Main/default_templates.h"
#include "Main/fsutil.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace upgrade {

// Matched character for character, indentation included, after read_template has turned line ends
// into LF. Its replacement is an empty string, so the three lines vanish whole and leave no blank
// line behind.
const QString TAG_PLACEHOLDER = QStringLiteral("  {% if translation.tag %}\n"
                                               "      translation.tag\n"
                                               "  {% endif %}\n");

// The two blanks before "od" belong to the fragment; closing them up would stop it from matching.
const QString OLD_EXEMPTION_NOTE =
    QStringLiteral("Sprzedawca zwolniony podmiotowo z podatku  od towarów i usług (art. 113 ust. "
                   "1 i 9)\n"
                   "ustawy z dn. 11.03.2004 (Dz. U. z 2011, nr 177, poz. 1054, z późn. zmianami) "
                   "<br/><br/>");

const QString EXEMPTION_NOTE =
    QStringLiteral("Podstawa zwolnienia z VAT: {{ translator.vat_exemption_basis }} <br/><br/>");

// Pairs are literal text, not patterns. No new text contains its own old text: once the street
// line stands between name and code, for instance, that old fragment no longer matches, so a
// repeated pass does not insert it twice. The tabs and uneven blanks inside the braces are part of
// the match.
const std::vector<std::pair<QString, Replacements>> TEMPLATE_FIXES = {
    {QStringLiteral("faktura_bez_vat.txt"),
     {{TAG_PLACEHOLDER, QString()}, {OLD_EXEMPTION_NOTE, EXEMPTION_NOTE}}},
    {QStringLiteral("faktura.txt"),
     {{QStringLiteral("{{ translation.VAT }} %</td>"),
       QStringLiteral("{{ translation.VAT ~ ' %' if translation.VAT else 'zw' }}</td>")},
      {QStringLiteral("{{ summary.VAT }} % </td>"), QStringLiteral("{{ summary.rate }} </td>")},
      {QStringLiteral("{% if invoice.summary.0.VAT == '0' %}"),
       QStringLiteral("{% if invoice.summary.0.rate == 'zw' %}")},
      {QStringLiteral("Sprzedawca zwolniony podmiotowo z podatku  od towarów i usług (art. 113 "
                      "ust. 1 (albo ust.9)"),
       EXEMPTION_NOTE},
      {QStringLiteral("ustawy z dn. 11.03.2004 (Dz. U. z 2011, nr 177, poz. 1054, z późn. "
                      "zmianami) <br/><br/>"),
       QString()},
      {QStringLiteral("{{ translator.name }}<br/>\n\t\t{{ translator.code }}"),
       QStringLiteral("{{ translator.name }}<br/>\n\t\t{{ translator.street }}<br/>\n\t\t{{ "
                      "translator.code }}")}}},
    {QStringLiteral("umowa.txt"),
     {{QStringLiteral("{{ customer_city }}"), QStringLiteral("{{ customer.city }}")}}},
    {QStringLiteral("wezwanie_do_zaplaty.html"),
     {{QStringLiteral("{{invoices.final_price }}"),
       QStringLiteral("{{ invoice.final_price|currency }}")},
      {QStringLiteral("{{ invoices.currency }}"), QStringLiteral("{{ invoice.currency }}")},
      {QStringLiteral("{{ invoices.final_price_words }}"),
       QStringLiteral("{{ invoice.final_price_words }}")},
      {QStringLiteral("{{ translator.current_date }}"), QStringLiteral("{{ today }}")}}},
};

namespace {

// A template's text with every CR LF and lone CR read as LF.
QString read_template(const QString& path)
{
    QString text = fsutil::read_utf8_strictly(path);
    // The pair has to go first: with the lone CR replaced before it, "a\r\nb" would become
    // "a\n\nb" and gain an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// QSaveFile writes to a temporary file and puts it in place only on commit, so a failure at any
// stage leaves the template as it was. The file is opened without the Text flag, so the LF line
// ends are written as they are.
void write_template(const QString& path, const QString& text)
{
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // The length is compared in UTF-8 bytes, not in characters, since a Polish letter takes two.
    // The order of the conditions matters: commit is reached only after a complete write.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw fsutil::IoError(QStringLiteral("Nie można zapisać pliku ") + path +
                              QStringLiteral(": ") + file.errorString());
}

// The names as a list is written in the log: ['a.txt', 'b.txt'].
QString name_list(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << u'\'' + name + u'\'';
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

// Turns undecodable content into no value so that edited_by_user can decide on it; other errors
// pass through to the caller.
std::optional<QString> template_text(const QString& path)
{
    try {
        return read_template(path);
    } catch (const fsutil::NotUtf8Error&) {
        return std::nullopt;
    }
}

// Whether the user's copy holds anything but a default text of its name,
// the one coming with the program or an earlier one.
bool edited_by_user(const QString& name, const QString& bundled, const QString& copy)
{
    // A copy that is not UTF-8 can't be compared with a default, so it counts as edited and gets
    // kept.
    const auto text = template_text(copy);
    if (!text)
        return true;
    // The digest is taken from text with LF line ends, so a default copy that differs only in its
    // line ends still counts as unedited.
    const QString digest = default_templates::template_hash(*text);
    const auto& previous = default_templates::PREVIOUS_DEFAULTS;
    const auto known = std::find_if(previous.begin(), previous.end(),
                                    [&name](const auto& entry) { return entry.first == name; });
    if (known != previous.end() && known->second.contains(digest))
        return false;
    // Reached only when no earlier default matched. If the bundled text can't be decoded, the copy
    // counts as edited, which errs on the side of keeping it.
    const auto current = template_text(bundled);
    return !current || default_templates::template_hash(*current) != digest;
}

// Keeps the user's own versions of templates about to be replaced in one
// folder beside "templates", named after the moment of the first.
class EditedCopies {
public:
    explicit EditedCopies(const logs::Logger& logger)
        : logger(logger)
    {
    }

    void keep(const QString& copy)
    {
        // The folder is made at the first edited copy, so a run without any creates none, and
        // later copies of the same run join it.
        if (folder.isEmpty())
            folder = new_folder();
        const QString target = QDir(folder).filePath(QFileInfo(copy).fileName());
        fsutil::copy2(copy, target);
        logger.warning(QStringLiteral("Zmieniony szablon %s zachowano jako %s"), {copy, target});
    }

private:
    static QString new_folder()
    {
        const QString base =
            QDir(config::data_dir())
                .filePath(QStringLiteral("szablony_") + QDateTime::currentDateTime().toString(
                                                            QStringLiteral("yyyy-MM-dd_HHmmss")));
        // The stamp is exact to the second, so a second folder may want the same name. Numbering
        // starts at 2: szablony_2024-03-05_141500, then szablony_2024-03-05_141500_2, and so on
        // until a name is free.
        QString folder = base;
        for (int n = 2; QFileInfo::exists(folder); ++n)
            folder = base + u'_' + QString::number(n);
        if (!QDir().mkpath(folder))
            throw fsutil::IoError(QStringLiteral("Nie można utworzyć folderu ") + folder);
        return folder;
    }

    // Held by reference, so the logger must outlive this object; copy_templates passes the
    // manager's own and keeps the object local.
    const logs::Logger& logger;
    QString folder;
};

// ".unit" became ".count_type"; the line for documents follows the pages
// line once only, so that a repeated rewrite adds nothing.
QString with_count_type(QString text)
{
    // Has to come before the search below, which looks for the pages line already spelt with
    // ".count_type"; a line still holding ".unit" would be missed.
    text.replace(QStringLiteral(".unit"), QStringLiteral(".count_type"));
    static const QString pages =
        QStringLiteral("{% elif translation.count_type == 'Stron' %} strona");
    static const QString documents =
        QStringLiteral("\n{% elif translation.count_type == 'Dokumenty' %} dokument");
    // The lookahead rejects a pages line with the documents line right after it. Both texts are
    // escaped because braces and bars mean something in a pattern. The documents text starts with
    // LF, so the input must have passed through read_template.
    static const QRegularExpression alone(QRegularExpression::escape(pages) +
                                          QStringLiteral("(?!") +
                                          QRegularExpression::escape(documents) + u')');
    text.replace(alone, pages + documents);
    return text;
}

} // namespace

// Handles one template at a time and stops at the first IoError. Templates replaced before that
// stay replaced, as a database rollback does not reach files; a repeated call finds them equal to
// the bundled text and does not keep them again.
bool UpdateManager::copy_templates(const std::optional<QStringList>& file_names)
{
    const QDir bundled(bundled_dir);
    // No value means every bundled file, hidden ones included; an empty list means none, and the
    // call then succeeds without copying.
    const QStringList names =
        file_names ? *file_names : bundled.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    try {
        // Listing a folder that does not exist gives an empty list, so without this check a lost
        // bundle would pass for success.
        if (!file_names && !bundled.exists())
            throw fsutil::IoError(QStringLiteral("Brak folderu szablonów programu ") + bundled_dir);
        const QString templates = config::templates_dir();
        if (!QDir().mkpath(templates))
            throw fsutil::IoError(QStringLiteral("Nie można utworzyć folderu ") + templates);
        EditedCopies edited(logger);
        for (const QString& name : names) {
            const QString source = bundled.filePath(name);
            const QString target = QDir(templates).filePath(name);
            // Tested before the user's copy is touched, so a missing default never costs the user
            // a template.
            if (!QFileInfo(source).isFile())
                throw fsutil::IoError(QStringLiteral("Brak szablonu ") + source);
            // Keeping must precede the copy below, which overwrites the target. If the folder for
            // kept copies can't be made, the exception skips that copy.
            if (QFileInfo(target).isFile() && edited_by_user(name, source, target))
                edited.keep(target);
            fsutil::copy(source, target);
        }
    } catch (const fsutil::IoError&) {
        logger.exception(logs::Level::Error, QStringLiteral("Nie udało się skopiować szablonów %s"),
                         {name_list(names)}, std::current_exception());
        return false;
    }
    return true;
}

bool UpdateManager::fix_invoice_templates()
{
    // A missing template is passed over and an undecodable one only logged, but any other IoError
    // ends the loop with false, leaving earlier files fixed.
    for (const auto& [name, replacements] : TEMPLATE_FIXES) {
        const QString path = QDir(config::templates_dir()).filePath(name);
        try {
            if (!QFileInfo(path).isFile())
                continue;
            const QString text = read_template(path);
            QString fixed = text;
            // Each pair works on the result of the one before, so their order in TEMPLATE_FIXES
            // counts.
            for (const auto& [old_text, new_text] : replacements)
                fixed.replace(old_text, new_text);
            // A template without any old fragment is not written, so it keeps its own line ends; a
            // fixed one comes out with LF throughout.
            if (fixed != text)
                write_template(path, fixed);
        } catch (const fsutil::NotUtf8Error&) {
            logger.exception(logs::Level::Warning, QStringLiteral("Nie poprawiono szablonu %s"),
                             {path}, std::current_exception());
        } catch (const fsutil::IoError&) {
            logger.exception(logs::Level::Error,
                             QStringLiteral("Nie udało się poprawić szablonu %s"), {path},
                             std::current_exception());
            return false;
        }
    }
    return true;
}

void UpdateManager::rewrite_unit_names()
{
    const QDir templates(config::templates_dir());
    const auto entries = templates.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        try {
            // Written back even when nothing was replaced, so CR LF files end up with LF. A
            // failure is logged and the loop goes on with the next file, since the caller gets no
            // result to act on.
            write_template(entry.filePath(), with_count_type(read_template(entry.filePath())));
        } catch (const fsutil::IoError&) {
            logger.exception(logs::Level::Warning, QStringLiteral("Nie poprawiono szablonu %s"),
                             {entry.filePath()}, std::current_exception());
        }
    }
}

} // namespace upgrade
