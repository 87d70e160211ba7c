/*
 * Replaces the global message handler for the recorder's lifetime, keeping the previous one and
 * restoring it on destruction. show records each message, then answers from the scripted queue or,
 * when the queue is empty, with a default chosen by the buttons.
 */
#include "support/MessageRecorder.h"

namespace brel::test {

MessageRecorder::MessageRecorder()
{
    m_previous = Messages::setHandler(this);
}

MessageRecorder::~MessageRecorder()
{
    Messages::setHandler(m_previous);
}

Messages::Answer MessageRecorder::show(const Messages::Message &message)
{
    messages.append(message);
    // Scripted answers are used first, in the order they were queued, whatever buttons the message
    // has.
    if (!answers.isEmpty())
        return answers.dequeue();
    switch (message.buttons) {
    case Messages::Buttons::Ok:
        return Messages::Answer::Ok;
    case Messages::Buttons::OkCancel:
        return Messages::Answer::Ok;
    case Messages::Buttons::YesNo:
        return Messages::Answer::Yes;
    case Messages::Buttons::YesNoCancel:
        return Messages::Answer::Yes;
    }
    // Reached only for a buttons value outside the four cases above.
    return Messages::Answer::Ok;
}

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const auto &m : messages)
        out << m.text;
    return out;
}

void MessageRecorder::clear()
{
    messages.clear();
    answers.clear();
}

} // namespace brel::test
