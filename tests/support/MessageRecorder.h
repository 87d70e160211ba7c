#pragma once

#include "base/Messages.h"

#include <QList>
#include <QQueue>
#include <QStringList>

namespace brel::test {

/// Captures every message box and answers questions from a script
/// (default: OK / Yes). Installed for its lifetime.
class MessageRecorder : public Messages::Handler {
public:
    MessageRecorder();
    ~MessageRecorder() override;

    Messages::Answer show(const Messages::Message &message) override;

    void setNextAnswer(Messages::Answer answer) { answers.enqueue(answer); }
    QStringList texts() const;
    QString lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }
    void clear();

    QList<Messages::Message> messages;
    QQueue<Messages::Answer> answers;

private:
    Messages::Handler *m_previous = nullptr;
};

} // namespace brel::test
