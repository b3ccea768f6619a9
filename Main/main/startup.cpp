// The start-up checks of the main window.
#include "Main/main.h"

#include "Main/MySettings.h"
#include "Main/clock.h"
#include "Main/db.h"
#include "Main/db/backup.h"
#include "Main/db/numbering.h"
#include "Main/gui/browser.h"
#include "Main/gui/messages.h"
#include "Main/site.h"
#include "Main/utils.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QUrl>

namespace main_ {

QString WELCOME_TEXT()
{
    return QStringLiteral(
               "Dziękujemy za korzystanie z programu Kwedrix. Mamy nadzieję, że ułatwi i "
               "uprzyjemni "
               "on Państwu pracę z tłumaczeniami.\n\nPo zamknięciu tego okna pojawią się "
               "ustawienia "
               "programu. Do poprawnego działania należy dodać kombinacje języków, z których "
               "wykonywane będą tłumaczenia. Domyślne stawki za tłumaczenie można dodać "
               "później.\n\nW przypadku chęci korzystania z wydruków rachunków, faktur i umów "
               "zachęcamy do wprowadzenia wszystkich danych osobowych lub firmowych.\n\nW razie "
               "pytań prosimy o kontakt: ") +
           site::contact_url();
}

QString DOWNLOAD_URL()
{
    return site::download_url();
}

// The window is shown first, as the questions that follow open over it. initUpdateManager has to
// run before this, or the update check does nothing.
void MyMainWindow::start()
{
    backup::remove_leftovers(QFileInfo(db_path).path());
    showMaximized();
    welcomeFirstRun();
    checkBackup();
    check_for_update();
    check_year_change();
}

void MyMainWindow::initUpdateManager()
{
    update_manager = std::make_unique<upgrade::UpdateManager>(this);
    update_manager->run();
}

bool MyMainWindow::welcomeFirstRun()
{
    // The translator's name is the only sign of a first run: with no row, or a name of nothing but
    // spaces, the welcome comes back at each start until a name is entered.
    QSqlQuery query = db::exec_query(QStringLiteral("select name from translator"));
    if (query.next() && !utils::as_text(query.value(0)).trimmed().isEmpty())
        return false;
    // The settings open after the message is closed, as its text announces.
    messages::information(this, QStringLiteral("Witamy"), WELCOME_TEXT());
    settings = std::make_unique<MySettings::MySettings>(this);
    settings->showLanguagesSettings();
    return true;
}

// Makes a backup when one is due by the stored date and frequency, asking first unless backups are
// automatic.
void MyMainWindow::checkBackup()
{
    QSqlQuery query = db::exec_query(
        QStringLiteral("select last_backup, backup_freq, backup_type from translator"));
    if (!query.next())
        return;
    const QString last = utils::as_text(query.value(0));
    const QString backupFreq = utils::as_text(query.value(1));
    const QString backupType = utils::as_text(query.value(2));

    const QDate today = clock_::today();
    // With no backup recorded, today's date is stored and no copy is made, so the first interval
    // is counted from this start.
    if (last.isEmpty()) {
        db::exec_query(QStringLiteral("update translator set last_backup=?"),
                       {today.toString(Qt::ISODate)});
        return;
    }
    if (!backup::backup_due(last, backupFreq, today))
        return;
    // The type is compared in lower case, so "Automatyczny" also skips the question. Any other
    // type, an empty one included, asks, and a refusal leaves the stored date alone, so a later
    // start can ask again.
    if (backupType.toLower() != u"automatyczny" &&
        !askYesNo(QStringLiteral("Ostatnia kopia bezpieczeństwa bazy danych wykonana była ") +
                  last + QStringLiteral(".\nCzy chcesz teraz stworzyć nową kopię bezpieczeństwa?")))
        return;
    createBackup(false);
}

// Only asks: nothing is restored until putBack is called with the same copy.
bool MyMainWindow::askToPutBack(const backup::LeftCopy& copy)
{
    return askYesNo(
        QStringLiteral("Nie znaleziono bazy danych programu, ale w folderze danych jest jej kopia "
                       "odłożona przy przywracaniu: ") +
        QFileInfo(copy.path).fileName() + QStringLiteral(" z ") +
        copy.modified.toString(QStringLiteral("dd.MM.yyyy HH:mm")) +
        QStringLiteral(". Czy przywrócić tę kopię? Wybierz „Nie”, aby zacząć z nową, pustą bazą "
                       "danych."));
}

bool MyMainWindow::putBack(const backup::LeftCopy& copy)
{
    // failure_of hands back the reason as a value, none when the copy was put back, so this method
    // reports a failure by returning false.
    const auto failure = backup::failure_of([&] { backup::put_back(copy.path, db_path); });
    if (!failure) {
        logger.info(QStringLiteral("Przywrócono kopię bazy danych ") + copy.path);
        return true;
    }
    logError(*failure);
    return false;
}

bool MyMainWindow::askYesNo(const QString& text)
{
    return messages::question(this, QString(), text);
}

void MyMainWindow::check_for_update()
{
    if (!update_manager)
        return;
    update_manager->check_new_version(this, [this](bool newer) {
        // By the time the answer comes the window may be closed or hidden, and a question must not
        // open over it then.
        if (!newer || closed || !isVisible())
            return;
        if (!askYesNo(QStringLiteral("Nowa wersja jest dostępna. Czy chcesz ją teraz pobrać?")))
            return;
        logger.debug(QStringLiteral("Opening page ") + DOWNLOAD_URL());
        // The program only opens the download page; fetching and installing are left to the user.
        browser::open(this, QUrl(DOWNLOAD_URL()));
    });
}

void MyMainWindow::check_year_change()
{
    // There is no value when no change is due. Otherwise it holds the stored year, the new one and
    // the next register number, all shown in the question.
    const std::optional<numbering::YearChange> change =
        numbering::due_year_change(clock_::today().year());
    if (!change)
        return;
    const QString year = QString::number(change->year);
    const QString next = QString::number(change->next_number);
    if (!askYesNo(QStringLiteral("Aktualny ") + year +
                  QStringLiteral(" rok jest inny niż ustawiony w programie ") +
                  QString::number(change->stored_year) +
                  QStringLiteral(".\nCzy chcesz teraz zaktualizować rok i ustawić następny numer "
                                 "wendolium na ") +
                  next + u'?'))
        return;
    // The very change shown in the question is stored, so the number set is the one the user
    // agreed to. An empty text means success.
    if (const QString error = numbering::change_year(*change); !error.isEmpty()) {
        logError(error);
        return;
    }
    logSuccess(QStringLiteral("Rok został zaktualizowany na ") + year +
               QStringLiteral(", a aktualny numer wendolium ustawiony na ") + next);
}

} // namespace main_
