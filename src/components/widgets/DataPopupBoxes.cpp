/*
 * Gives a line edit a drop-down button that opens a popup frame holding a panel, and writes the
 * edited text to the field when the frame closes. DbPopupEdit owns the frame and takes the panel
 * from setPopupWidget or, lacking one, from the subclass's createPanel. It marks a created panel
 * with OwnPanel so the destructor can tell which panel to hand back. The frame closes through
 * closePopup, where a close hook may refuse, or by hiding itself, caught by eventFilter; m_closing
 * lets only one of these run finishPopup. DbDateEdit's panel is a calendar; DbCalcEdit's is a
 * calculator driven by m_display, m_accumulator and m_operator.
 */
#include "components/widgets/DataBoxes.h"

#include "components/widgets/DataBoxesShared.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

// The boxes that open a panel under themselves: the date box's calendar and
// the amount box's calculator, or a panel a window lends (a lookup list).
namespace brel {

namespace {

// Marks a panel a popup box made for itself, as against one it was lent.
const char *const OwnPanel = "brelvantoOwnPanel";

// A small drop-down arrow, drawn so it matches the platform's combo boxes.
QIcon dropDownIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    p.drawPolygon(QPolygonF({QPointF(4, 6), QPointF(12, 6), QPointF(8, 11)}));
    return QIcon(pixmap);
}

} // namespace

// ------------------------------------------------------------ DbPopupEdit

DbPopupEdit::DbPopupEdit(QWidget *parent) : DbEdit(parent)
{
    QAction *drop = addAction(dropDownIcon(), QLineEdit::TrailingPosition);
    // The object name lets DbDateEdit find this action and give it its own text.
    drop->setObjectName(QStringLiteral("dropDown"));
    // The button's name, for whoever cannot see its arrow.
    drop->setText(tr("展开选择"));
    connect(drop, &QAction::triggered, this, &DbPopupEdit::openPopup);
}

DbPopupEdit::~DbPopupEdit()
{
    // A shared panel outlives the box: give it back before the frame goes.
    // The box's own panel (the calendar, the calculator) goes with the frame.
    if (m_panel && m_frame && m_panel->parent() == m_frame && !m_panel->property(OwnPanel).toBool()) {
        // Once parentless, the lent panel is not deleted with the frame, which is a child of this
        // box.
        m_panel->hide();
        m_panel->setParent(nullptr);
    }
}

void DbPopupEdit::setPopupWidget(QWidget *panel)
{
    // Only stored; openPopup moves the panel into the frame the next time it opens.
    m_panel = panel;
}

bool DbPopupEdit::isPopupOpen() const
{
    return m_frame && m_frame->isVisible();
}

void DbPopupEdit::openPopup()
{
    // No popup opens for a box that cannot change the field: disabled, read-only, masked, or
    // without a writable field.
    if (isPopupOpen() || !isEnabled() || m_readOnly || m_masked || !m_link.canWrite())
        return;
    if (m_openHook)
        m_openHook();
    // Without a lent panel, the subclass makes one the first time and it is marked OwnPanel; when
    // no panel comes back, nothing opens.
    if (!m_panel) {
        m_panel = createPanel();
        if (m_panel)
            m_panel->setProperty(OwnPanel, true);
    }
    if (!m_panel)
        return;
    if (!m_frame) {
        // Made once and reused. As a Qt::Popup window it hides itself on a click outside, which
        // the installed event filter catches.
        m_frame = new QFrame(this, Qt::Popup);
        m_frame->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(m_frame);
        layout->setContentsMargins(1, 1, 1, 1);
        m_frame->installEventFilter(this);
    }
    // A lent panel may live elsewhere between openings, so it is moved back into the frame's
    // layout whenever its parent differs.
    if (m_panel->parent() != m_frame) {
        m_panel->setParent(m_frame);
        m_frame->layout()->addWidget(m_panel);
    }
    // Subclasses prime the panel from the box's current text before it is shown.
    panelOpening();
    m_panel->show();
    m_frame->adjustSize();
    m_frame->move(mapToGlobal(QPoint(0, height())));
    // Cleared just before showing, so the next hide of the frame runs finishPopup.
    m_closing = false;
    m_frame->show();
    emit popupOpened();
}

void DbPopupEdit::closePopup()
{
    if (!isPopupOpen() || m_closing)
        return;
    bool accept = true;
    // The hook may set accept to false to keep the popup open; nothing is written then.
    if (m_closeHook)
        m_closeHook(accept);
    if (!accept)
        return;
    // Set before hiding, so the frame's Hide event is not handled a second time in eventFilter.
    m_closing = true;
    m_frame->hide();
    finishPopup();
}

bool DbPopupEdit::eventFilter(QObject *watched, QEvent *event)
{
    // A click outside closes a popup window by itself.
    if (watched == m_frame && event->type() == QEvent::Hide && !m_closing) {
        // The hook is called as in closePopup, but the frame is already hidden, so its answer is
        // not used.
        m_closing = true;
        bool accept = true;
        if (m_closeHook)
            m_closeHook(accept);
        finishPopup();
    }
    return DbEdit::eventFilter(watched, event);
}

void DbPopupEdit::finishPopup()
{
    const QVariant before = m_link.value();
    // Writes only when the text differs from what the stored value would show, so opening and
    // closing without a change does not put the data set into edit state.
    if (m_link.canWrite() && textForValue(before) != text())
        m_link.writeText(text());
    emit popupClosed();
}

// ------------------------------------------------------------- DbDateEdit

DbDateEdit::DbDateEdit(QWidget *parent) : DbPopupEdit(parent)
{
    // The form dates are typed in, in the clerk's words.
    setPlaceholderText(tr("年-月-日"));
    if (auto *drop = findChild<QAction *>(QStringLiteral("dropDown")))
        drop->setText(tr("打开日历"));
}

QString DbDateEdit::textForValue(const QVariant &value) const
{
    // A date-time is shown by its date alone, so its time never makes finishPopup see a change.
    if (value.userType() == QMetaType::QDateTime)
        return editText(value.toDateTime().date());
    return editText(value);
}

void DbDateEdit::setDate(const QDate &date)
{
    // An invalid date empties the box, and the empty text is written to the field.
    const QString text = date.isValid() ? editText(date) : QString();
    setText(text);
    if (m_link.canWrite())
        m_link.writeText(text);
}

QDate DbDateEdit::date() const
{
    // Taken from the box's text, so it follows typing not yet written to the field.
    return dateTimeValue(text()).date();
}

QWidget *DbDateEdit::createPanel()
{
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setGridVisible(true);
    // Both clicking and activating a date set the text and close; the close writes it through
    // finishPopup.
    connect(calendar, &QCalendarWidget::clicked, this, [this](const QDate &d) {
        setText(editText(d));
        closePopup();
    });
    connect(calendar, &QCalendarWidget::activated, this, [this](const QDate &d) {
        setText(editText(d));
        closePopup();
    });
    return calendar;
}

void DbDateEdit::panelOpening()
{
    if (auto *calendar = qobject_cast<QCalendarWidget *>(m_panel.data())) {
        const QDate d = date();
        // An empty or unreadable box opens the calendar on today.
        calendar->setSelectedDate(d.isValid() ? d : QDate::currentDate());
    }
}

// ------------------------------------------------------------- DbCalcEdit

DbCalcEdit::DbCalcEdit(QWidget *parent) : DbPopupEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Pasted text passes the same m_filter check as typed keys; with no filter, everything passes.
    setPasteKeyFilter(
        this, [this](const QString &current, const QString &typed) { return !m_filter || m_filter(current, typed); });
}

void DbCalcEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = typedText(event);
    // Accepting a refused key keeps the line edit from inserting it; keys without text always
    // reach the edit.
    if (m_filter && !typed.isEmpty() && !m_filter(text(), typed)) {
        event->accept();
        return;
    }
    DbPopupEdit::keyPressEvent(event);
}

QWidget *DbCalcEdit::createPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("calculator"));
    auto *grid = new QGridLayout(panel);
    grid->setSpacing(2);
    m_screen = new QLineEdit(panel);
    m_screen->setReadOnly(true);
    m_screen->setAlignment(Qt::AlignRight);
    grid->addWidget(m_screen, 0, 0, 1, 4);
    static const char *keys[] = {"7", "8", "9", "/", "4", "5", "6", "*", "1", "2", "3", "-", "0", ".", "C", "+"};
    for (int i = 0; i < 16; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(keys[i]), panel);
        b->setFixedSize(32, 26);
        // Buttons take no focus, so the box keeps it while the calculator is used.
        b->setFocusPolicy(Qt::NoFocus);
        const QString key = QString::fromLatin1(keys[i]);
        connect(b, &QPushButton::clicked, this, [this, key] { pressCalculatorKey(key); });
        // Four keys per row in reading order: key i goes to row 1 + i/4 (row 0 is the screen) and
        // column i%4, so "6" (i = 6) lands on row 2, column 2.
        grid->addWidget(b, 1 + i / 4, i % 4);
    }
    auto *equals = new QPushButton(QStringLiteral("="), panel);
    equals->setFocusPolicy(Qt::NoFocus);
    // Works out the pending operation, puts the result in the box and closes; the close writes it
    // to the field.
    connect(equals, &QPushButton::clicked, this, [this] {
        pressCalculatorKey(QStringLiteral("="));
        setText(m_display);
        closePopup();
    });
    grid->addWidget(equals, 5, 0, 1, 4);
    return panel;
}

void DbCalcEdit::panelOpening()
{
    // Starts from the box's amount, or 0 when it does not parse, with no operation pending.
    const auto current = Money::parse(text());
    m_display = current ? current->toString() : QStringLiteral("0");
    m_accumulator.clear();
    m_operator = QChar();
    m_fresh = true;
    showDisplay();
}

void DbCalcEdit::showDisplay()
{
    if (m_screen)
        m_screen->setText(m_display);
}

void DbCalcEdit::pressCalculatorKey(const QString &key)
{
    const QChar k = key.isEmpty() ? QChar() : key.at(0);
    if (k.isDigit() || k == QLatin1Char('.')) {
        if (m_fresh) {
            // A fresh number begun with a point reads "0.".
            m_display = k == QLatin1Char('.') ? QStringLiteral("0.") : QString(k);
            m_fresh = false;
        } else if (k != QLatin1Char('.') || !m_display.contains(QLatin1Char('.'))) {
            m_display = m_display == QLatin1String("0") && k != QLatin1Char('.') ? QString(k) : m_display + k;
        }
    } else if (k == QLatin1Char('C')) {
        m_display = QStringLiteral("0");
        m_accumulator.clear();
        m_operator = QChar();
        m_fresh = true;
    } else if (QStringLiteral("+-*/=").contains(k)) {
        // The pending operation is worked out only when a number was entered after it, so + then -
        // just swaps the operator. For 12 + 3 =, the + stores 12 and the = computes 12 + 3.
        if (!m_operator.isNull() && !m_fresh) {
            // Text that does not parse counts as a default Money.
            const Money a = Money::parse(m_accumulator).value_or(Money());
            const Money b = Money::parse(m_display).value_or(Money());
            Money r;
            switch (m_operator.toLatin1()) {
            case '+':
                r = a + b;
                break;
            case '-':
                r = a - b;
                break;
            case '*':
                r = a * b;
                break;
            case '/':
                r = a / b;
                break;
            default:
                r = b;
                break;
            }
            m_display = r.toString();
        }
        m_accumulator = m_display;
        // = leaves no operation pending, so the result can start a new one.
        m_operator = k == QLatin1Char('=') ? QChar() : k;
        m_fresh = true;
    }
    showDisplay();
}

} // namespace brel
