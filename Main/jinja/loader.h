#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace jinja {

// A template's source with a check whether it is still the current one.
struct TemplateSource {
    QString text;
    std::function<bool()> isCurrent;
};

// Where templates come from, by name. Raises TemplateNotFound.
class Loader {
public:
    virtual ~Loader() = default;
    virtual TemplateSource load(const QString& name) const = 0;
};

// Template files in one folder. Names are relative to it with "/" between
// folders; absolute names, backslashes and ".." are refused, so a name
// written in a template cannot reach a file outside the folder. Files are
// UTF-8 (a byte order mark stays in the text, as Python reads it); a file
// counts as changed when its modification time (to the nanosecond) or its
// size differs, so a rewrite within one clock tick is still seen.
class FileSystemLoader : public Loader {
public:
    explicit FileSystemLoader(QString folder)
        : folder(std::move(folder))
    {
    }
    TemplateSource load(const QString& name) const override;

private:
    // The file a name stands for, or no value when the name is refused.
    std::optional<QString> pathOf(const QString& name) const;

    QString folder;
};

// Templates held in memory, by name.
class DictLoader : public Loader {
public:
    explicit DictLoader(QHash<QString, QString> sources)
        : sources(std::move(sources))
    {
    }
    TemplateSource load(const QString& name) const override;

private:
    QHash<QString, QString> sources;
};

} // namespace jinja
