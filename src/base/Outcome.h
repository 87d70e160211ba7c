#pragma once

#include <QString>
#include <QtGlobal>

#include <utility>

namespace brel {

/// What a rule or an input check says: done, or refused with a Chinese
/// message for the user that names the field or the file. Failures of the
/// engine are not outcomes: they raise EngineError. Only the window layer
/// shows the message.
class [[nodiscard]] Outcome {
public:
    /// Done.
    Outcome() = default;
    /// Refused; an empty message stands for a stop the user asked for
    /// (取消), which needs no box.
    static Outcome refused(QString message)
    {
        Outcome o;
        o.m_ok = false;
        o.m_message = std::move(message);
        return o;
    }

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    /// Empty when done.
    const QString &message() const { return m_message; }

private:
    bool m_ok = true;
    QString m_message;
};

/// An outcome that carries what was made when it is done.
template <typename T> class [[nodiscard]] Result : public Outcome {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Outcome refusal) : Outcome(std::move(refusal)) { Q_ASSERT(!ok()); }

    /// Valid only when ok().
    const T &value() const { return m_value; }
    const T &operator*() const { return m_value; }
    const T *operator->() const { return &m_value; }

private:
    T m_value{};
};

} // namespace brel
