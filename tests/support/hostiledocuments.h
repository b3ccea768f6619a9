#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace testenv {

// A document made to exhaust a reader's time or memory, and the notes the
// counter shows for it. All but the one over the file size cap are small
// on disk.
struct HostileDocument {
    QString name;
    QString notes;
    std::function<void(const QString& path)> write;
};

// One of each kind the readers have been made to stand.
std::vector<HostileDocument> hostileDocuments();

} // namespace testenv
