#pragma once

#include "base/FileDialogs.h"

#include <QList>
#include <QQueue>

namespace brel::test {

/// Captures every file dialog and answers from a script; an unscripted
/// dialog is cancelled. Installed for its lifetime.
class FileDialogRecorder : public FileDialogs::Handler {
public:
    FileDialogRecorder();
    ~FileDialogRecorder() override;

    FileDialogs::Result ask(const FileDialogs::Request &request) override;

    /// The next dialog returns fileName with the file type at filterIndex
    /// (-1: the type whose pattern matches the name's suffix, else the first).
    void setNextFileName(const QString &fileName, int filterIndex = -1)
    {
        answers.enqueue({true, fileName, filterIndex});
    }
    /// The next dialog is cancelled.
    void setNextCancel() { answers.enqueue({}); }

    QString lastCaption() const { return requests.isEmpty() ? QString() : requests.last().caption; }
    void clear();

    QList<FileDialogs::Request> requests;
    QQueue<FileDialogs::Result> answers;

private:
    FileDialogs::Handler *m_previous = nullptr;
};

} // namespace brel::test
