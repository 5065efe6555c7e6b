/*
 * Reads thread names from procfs comm files: one for the calling thread, or one for each task
 * directory of the process.
 */
#include "kvo_thread_names.h"

#include <QDir>
#include <QFile>

namespace {

QString nameIn(const QString& commFile) {
    QFile file(commFile);
    if (!file.open(QIODevice::ReadOnly)) {
        // A thread can end between listing and open; its name is then empty.
        return {};
    }
    return QString::fromUtf8(file.readAll().trimmed());
}

} // namespace

QString kvoThisThreadName() {
    return nameIn(QStringLiteral("/proc/thread-self/comm"));
}

QStringList kvoThreadNamesOfThisProcess() {
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        names.append(nameIn(tasks.filePath(task) + QStringLiteral("/comm")));
    }
    return names;
}
