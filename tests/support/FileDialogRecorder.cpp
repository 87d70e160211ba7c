/*
 * Takes over the global file dialog handler for its lifetime and restores the previous one on
 * destruction. ask logs each request and answers from the queue, with an empty queue giving a
 * default Result.
 */
#include "support/FileDialogRecorder.h"

#include <QFileInfo>

namespace brel::test {

FileDialogRecorder::FileDialogRecorder()
{
    m_previous = FileDialogs::setHandler(this);
}

FileDialogRecorder::~FileDialogRecorder()
{
    FileDialogs::setHandler(m_previous);
}

FileDialogs::Result FileDialogRecorder::ask(const FileDialogs::Request &request)
{
    requests.append(request);
    if (answers.isEmpty())
        return {};
    FileDialogs::Result r = answers.dequeue();
    // With filters ["Text (*.txt)", "Page (*.htm)"] and "out.htm", index becomes 1. With no match
    // it stays 0, and the last matching filter wins.
    if (r.accepted && r.filterIndex < 0) {
        // Like a user who types "x.htm": the type follows the suffix.
        r.filterIndex = 0;
        const QString pattern = QStringLiteral("*.") + QFileInfo(r.fileName).suffix();
        for (int i = 0; i < request.filters.size(); ++i)
            if (request.filters.at(i).contains(pattern, Qt::CaseInsensitive))
                r.filterIndex = i;
    }
    return r;
}

void FileDialogRecorder::clear()
{
    requests.clear();
    answers.clear();
}

} // namespace brel::test
