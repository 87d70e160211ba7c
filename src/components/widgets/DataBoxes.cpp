#include "components/widgets/DataBoxes.h"

#include "components/widgets/DataBoxesShared.h"

#include "base/Messages.h"
#include "datastore/ContactFields.h"
#include "datastore/Globalvar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QValidator>

namespace brel {

namespace {

constexpr int UnlimitedLength = 32767;

/// Keeps a line within the column's size in characters: QLineEdit's
/// maxLength counts UTF-16 units, in which a character outside the basic
/// plane counts twice. Like maxLength it keeps what fits of an insertion:
/// the excess is taken from what was just typed, before the cursor. (Pasted
/// and dropped text never gets here too long: PasteGuard refuses it first.)
class CharacterLimit : public QValidator {
public:
    using QValidator::QValidator;
    void setLimit(int characters) { m_limit = characters; }

    State validate(QString &input, int &pos) const override
    {
        int excess = m_limit > 0 ? characterCount(input) - m_limit : 0;
        if (excess <= 0)
            return Acceptable;
        int start = std::clamp(pos, 0, int(input.size()));
        const int end = start;
        for (; excess > 0 && start > 0; --excess) {
            --start;
            if (start > 0 && input.at(start).isLowSurrogate() && input.at(start - 1).isHighSurrogate())
                --start;
        }
        input.remove(start, end - start);
        if (excess > 0)
            input = leftCharacters(input, m_limit);
        pos = std::min(start, int(input.size()));
        return Acceptable;
    }

private:
    int m_limit = 0;
};

QString translated(const char *text)
{
    return QCoreApplication::translate("brel::DataBoxes", text);
}

/// Tells the clerk why text brought in by action ("粘贴", "拖入") was not
/// taken: it would make the box longer than its column holds.
QString tooLongMessage(const QString &caption, int limit, int wouldHave, const QString &action)
{
    const QString rest =
        translated("最多可输入%1个字符，%2后将有%3个字符，因此未%2。").arg(limit).arg(action).arg(wouldHave);
    return (caption.isEmpty() ? translated("此处") : QStringLiteral("“") + caption + QStringLiteral("”")) + rest;
}

/// Stands between the clipboard (or a drag) and a line: text that would not
/// fit the column, or that the box's key filter would not let through key by
/// key, is not inserted at all and the clerk is told why. Nothing is cut or
/// dropped silently. Typing keeps its own rules (limit, key filter).
class PasteGuard : public QObject {
public:
    PasteGuard(QLineEdit *line, FieldLink *link) : QObject(line), m_line(line), m_link(link)
    {
        line->installEventFilter(this);
    }
    void setKeyFilter(DbNumericEdit::KeyFilter filter) { m_filter = std::move(filter); }
    /// Also takes the paste keys of owner, which hands its keys to the line
    /// itself (a combo box), past the line's event filters.
    void watchKeysOf(QWidget *owner)
    {
        m_owner = owner;
        owner->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && (watched == m_line || watched == m_owner) &&
            static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
            paste(QGuiApplication::clipboard()->text());
            return true;
        }
        if (watched != m_line)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() &&
                !m_line->isReadOnly()) {
                m_line->deselect();
                m_line->setCursorPosition(m_line->cursorPositionAt(mouse->position().toPoint()));
                paste(QGuiApplication::clipboard()->text(QClipboard::Selection));
                return true;
            }
            break;
        }
        case QEvent::ContextMenu: {
            // The line's own menu, with its paste command going through the guard.
            QMenu *menu = m_line->createStandardContextMenu();
            menu->setAttribute(Qt::WA_DeleteOnClose);
            const QString pasteText = QCoreApplication::translate("QLineEdit", "&Paste");
            for (QAction *action : menu->actions()) {
                if (action->objectName() == QLatin1String("edit-paste") || action->text().startsWith(pasteText)) {
                    action->setObjectName(QStringLiteral("edit-paste"));
                    disconnect(action, &QAction::triggered, nullptr, nullptr);
                    connect(action, &QAction::triggered, this, [this] { paste(QGuiApplication::clipboard()->text()); });
                }
            }
            menu->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            // Text moved within the box keeps its length and its characters.
            if (drop->source() == m_line || !drop->mimeData()->hasText() || m_line->isReadOnly())
                break;
            const QString dropped = drop->mimeData()->text();
            const int at = m_line->cursorPositionAt(drop->position().toPoint());
            QString accepted;
            if (!accepts(dropped, at, 0, translated("拖入"), &accepted)) {
                drop->setDropAction(Qt::IgnoreAction);
                drop->ignore();
                return true;
            }
            if (accepted != dropped) {
                m_line->deselect();
                m_line->setCursorPosition(at);
                m_line->insert(accepted);
                drop->acceptProposedAction();
                return true;
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    /// Puts text in place of the selection when it passes.
    void paste(const QString &text)
    {
        if (m_line->isReadOnly())
            return;
        const bool selected = m_line->hasSelectedText();
        const int start = selected ? m_line->selectionStart() : m_line->cursorPosition();
        const int removed = selected ? int(m_line->selectedText().size()) : 0;
        QString accepted;
        if (!accepts(text, start, removed, translated("粘贴"), &accepted))
            return;
        if (!accepted.isEmpty() || selected)
            m_line->insert(accepted);
    }

    /// Whether text may go in at start in place of removed characters; the
    /// message is shown when not. A numeric box takes the text without the
    /// spaces and line breaks around it, as copied from a table.
    bool accepts(const QString &text, int start, int removed, const QString &action, QString *accepted) const
    {
        const QString current = m_line->text();
        const QString before = current.left(start);
        const QString after = current.mid(start + removed);
        const QString caption = m_link->displayLabel();
        QString taken = text;
        if (m_filter) {
            taken = text.trimmed();
            bool passes = !taken.isEmpty();
            QString sofar;
            for (int i = 0; passes && i < taken.size(); ++i) {
                passes = m_filter(before + sofar + after, taken.at(i));
                sofar += taken.at(i);
            }
            if (!passes) {
                Messages::error(caption.isEmpty() ? translated("输入不正确，请重新输入。") : incorrectMessage(caption));
                return false;
            }
        }
        const int limit = m_link->fieldSize();
        const int wouldHave = characterCount(before) + characterCount(taken) + characterCount(after);
        if (limit > 0 && wouldHave > limit) {
            Messages::error(tooLongMessage(caption, limit, wouldHave, action));
            return false;
        }
        *accepted = taken;
        return true;
    }

    QLineEdit *m_line;
    QPointer<QWidget> m_owner;
    FieldLink *m_link;
    DbNumericEdit::KeyFilter m_filter;
};

PasteGuard *pasteGuard(QLineEdit *line)
{
    // Not findChild: without a meta-object of its own any child would match.
    for (QObject *child : line->children()) {
        if (auto *guard = dynamic_cast<PasteGuard *>(child))
            return guard;
    }
    return nullptr;
}

/// Installs (once) and sets the character limit of a line; size 0 = unbounded.
void limitCharacters(QLineEdit *line, int size)
{
    auto *limit = line->findChild<CharacterLimit *>(QString(), Qt::FindDirectChildrenOnly);
    if (!limit) {
        limit = new CharacterLimit(line);
        line->setValidator(limit);
    }
    limit->setLimit(size);
    // A size of n characters takes at most 2n UTF-16 units.
    line->setMaxLength(size > 0 ? std::min(2 * size, UnlimitedLength) : UnlimitedLength);
}
} // namespace

void setPasteKeyFilter(QLineEdit *line, DbNumericEdit::KeyFilter filter)
{
    if (PasteGuard *guard = pasteGuard(line))
        guard->setKeyFilter(std::move(filter));
}

void showReadOnlyLook(QWidget *box, bool readOnly)
{
    static const char *const Look = "readOnlyLook";
    static const char *const OwnPalette = "paletteBeforeReadOnly";
    if (box->property(Look).toBool() == readOnly)
        return;
    box->setProperty(Look, readOnly);
    if (readOnly) {
        // Only the background becomes the box's own: the rest keeps
        // following the window's palette.
        const QVariant own = box->testAttribute(Qt::WA_SetPalette) ? QVariant(box->palette()) : QVariant();
        box->setProperty(OwnPalette, own);
        QPalette look = own.isValid() ? own.value<QPalette>() : QPalette();
        const QPalette current = box->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            look.setBrush(group, QPalette::Base, current.brush(group, QPalette::Window));
        box->setPalette(look);
    } else {
        const QVariant own = box->property(OwnPalette);
        // An empty palette gives the box back to its window's.
        box->setPalette(own.isValid() ? own.value<QPalette>() : QPalette());
    }
}

// ---------------------------------------------------------------- DbEdit

DbEdit::DbEdit(QWidget *parent) : QLineEdit(parent), m_link(this)
{
    connect(&m_link, &FieldLink::reload, this, &DbEdit::showValue);
    connect(&m_link, &FieldLink::writableChanged, this, &DbEdit::updateWritable);
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_showing || m_masked || !isBound())
            return;
        if (!m_link.writeText(text))
            showValue();
    });
    new PasteGuard(this, &m_link);
    updateWritable();
}

bool DbEdit::isBound() const
{
    return m_link.dataSource() && !m_link.dataField().isEmpty();
}

void DbEdit::setDataReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    updateWritable();
}

void DbEdit::setMasked(bool masked)
{
    if (masked == m_masked)
        return;
    m_masked = masked;
    updateWritable();
    showValue();
}

void DbEdit::setDisplayFormat(const QString &format)
{
    m_format = format;
    showValue();
}

QString DbEdit::textForValue(const QVariant &value) const
{
    return editText(value, m_format);
}

void DbEdit::updateWritable()
{
    // A box bound to no field keeps its own text (a filter's date): it is
    // typed into like any line.
    QLineEdit::setReadOnly(m_readOnly || m_masked || (isBound() && !m_link.canWrite()));
    showReadOnlyLook(this, QLineEdit::isReadOnly());
    limitCharacters(this, m_link.fieldSize());
}

void DbEdit::showValue()
{
    m_showing = true;
    const QString text = textForValue(m_link.value());
    // The value never reaches a masked box: only as many stars as it has characters.
    setText(m_masked ? starred(text) : text);
    m_showing = false;
}

void DbEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Show the stored value in its format once typing is over.
    if (!m_link.hasPending() && !m_masked && m_link.fieldIndex() >= 0 && m_link.dataSet()->isEditing())
        showValue();
}

// ---------------------------------------------------------- DbNumericEdit

DbNumericEdit::DbNumericEdit(QWidget *parent) : DbEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Pasted text passes the same filter as typed keys, one by one.
    pasteGuard(this)->setKeyFilter(
        [this](const QString &current, const QString &typed) { return !m_filter || m_filter(current, typed); });
}

QString typedText(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace)
        return QStringLiteral("\b");
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return {};
    return text;
}

void DbNumericEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = typedText(event);
    if (m_filter && !typed.isEmpty() && !m_filter(text(), typed)) {
        event->accept();
        return;
    }
    DbEdit::keyPressEvent(event);
}

void DbNumericEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_filter && !event->commitString().isEmpty() && !m_filter(text(), event->commitString())) {
        event->accept();
        return;
    }
    DbEdit::inputMethodEvent(event);
}

// ------------------------------------------------------------- DbComboBox

DbComboBox::DbComboBox(QWidget *parent) : QComboBox(parent), m_link(this)
{
    connect(&m_link, &FieldLink::reload, this, &DbComboBox::showValue);
    connect(&m_link, &FieldLink::writableChanged, this, &DbComboBox::updateWritable);
}

void DbComboBox::setDataReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    updateWritable();
}

void DbComboBox::setItems(const QStringList &items)
{
    m_showing = true;
    clear();
    addItems(items);
    m_showing = false;
    showValue();
}

void DbComboBox::writeChosen(const QString &text)
{
    if (m_showing)
        return;
    if (m_readOnly || !m_link.writeText(text))
        showValue();
}

// -------------------------------------------------------------- DbPickBox

DbPickBox::DbPickBox(QWidget *parent) : DbComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::editTextChanged, this, &DbPickBox::writeChosen);
    (new PasteGuard(lineEdit(), &m_link))->watchKeysOf(this);
    updateWritable();
}

void DbPickBox::updateWritable()
{
    const bool writable = !m_readOnly && m_link.canWrite();
    lineEdit()->setReadOnly(!writable);
    showReadOnlyLook(this, !writable);
    // A read-only pick box must not change its text through the list either.
    view()->setEnabled(writable);
    limitCharacters(lineEdit(), m_link.fieldSize());
}

void DbPickBox::showValue()
{
    m_showing = true;
    const QString text = editText(m_link.value());
    setCurrentIndex(findText(text));
    setEditText(text);
    m_showing = false;
}

// ------------------------------------------------------------ DbChoiceBox

DbChoiceBox::DbChoiceBox(QWidget *parent) : DbComboBox(parent)
{
    connect(this, &QComboBox::activated, this, [this](int index) { writeChosen(itemText(index)); });
    updateWritable();
}

void DbChoiceBox::updateWritable()
{
    view()->setEnabled(!m_readOnly && m_link.canWrite());
}

void DbChoiceBox::showValue()
{
    m_showing = true;
    setCurrentIndex(findText(editText(m_link.value())));
    m_showing = false;
}

// ------------------------------------------------------------- DbCheckBox

DbCheckBox::DbCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent), m_link(this)
{
    connect(&m_link, &FieldLink::reload, this, &DbCheckBox::showValue);
}

void DbCheckBox::setDataReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

bool DbCheckBox::writable() const
{
    return !m_readOnly && m_link.canWrite();
}

void DbCheckBox::nextCheckState()
{
    if (!writable())
        return;
    const bool next = !isChecked();
    if (m_link.writeValue(next))
        setChecked(next);
}

void DbCheckBox::showValue()
{
    setChecked(boolValue(m_link.value()));
}

// ----------------------------------------------------------------- DbMemo

DbMemo::DbMemo(QWidget *parent) : QPlainTextEdit(parent), m_link(this)
{
    connect(&m_link, &FieldLink::reload, this, &DbMemo::showValue);
    connect(&m_link, &FieldLink::writableChanged, this, &DbMemo::updateWritable);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_showing)
            return;
        QString text = toPlainText();
        const int size = m_link.fieldSize();
        if (size > 0 && characterCount(text) > size) {
            // Longer text than the column holds is cut as it is typed.
            text = leftCharacters(text, size);
            m_showing = true;
            setPlainText(text);
            moveCursor(QTextCursor::End);
            m_showing = false;
        }
        if (!m_link.writeText(text))
            showValue();
    });
    updateWritable();
}

void DbMemo::setDataReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    updateWritable();
}

void DbMemo::updateWritable()
{
    QPlainTextEdit::setReadOnly(m_readOnly || !m_link.canWrite());
    showReadOnlyLook(this, isReadOnly());
}

void DbMemo::insertFromMimeData(const QMimeData *source)
{
    const int size = m_link.fieldSize();
    if (size > 0 && source && source->hasText()) {
        const int wouldHave = characterCount(toPlainText()) - characterCount(textCursor().selectedText()) +
                              characterCount(source->text());
        if (wouldHave > size) {
            Messages::error(tooLongMessage(m_link.displayLabel(), size, wouldHave, translated("粘贴")));
            return;
        }
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void DbMemo::showValue()
{
    m_showing = true;
    const QString text = editText(m_link.value());
    if (text != toPlainText())
        setPlainText(text);
    m_showing = false;
}

// ---------------------------------------------------------------- DbLabel

DbLabel::DbLabel(QWidget *parent) : QLabel(parent), m_link(this)
{
    connect(&m_link, &FieldLink::reload, this, &DbLabel::showValue);
}

void DbLabel::setMasked(bool masked)
{
    m_masked = masked;
    showValue();
}

void DbLabel::setDisplayFormat(const QString &format)
{
    m_format = format;
    showValue();
}

void DbLabel::showValue()
{
    const QString text = displayText(m_link.value(), m_format);
    setText(m_masked ? starred(text) : text);
}

} // namespace brel
