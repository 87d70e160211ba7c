/*
 * Builds a copy of a widget tree from the toolkit's plain widgets and times building, showing and
 * painting it. Copier walks the original depth first: make picks a plain counterpart for each
 * widget type, and copy gives it the original's geometry, tooltip and hidden state, descending
 * into the original's children only for containers. Tables get a TextTable model filled through
 * the FillGrid callback, once per table. PlainWindow::build destroys the previous copy, lets
 * pending events run, then times the copy together with the event processing that shows it.
 */
#include "PlainWindow.h"

#include <QAbstractSpinBox>
#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace brel::bench {

namespace {

/// Texts in a table, nothing else.
class TextTable : public QAbstractTableModel {
public:
    // The total is the larger of the reported count and the rows held, so a count of 0 with 25
    // rows read still gives 25 rows.
    TextTable(QStringList captions, ScreenTexts rows, QObject *parent)
        : QAbstractTableModel(parent), m_captions(std::move(captions)), m_rows(std::move(rows.rows)),
          m_total(int(std::max<qint64>(rows.total, m_rows.size())))
    {
    }
    // A flat table: any valid parent has no rows beneath it.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_total; }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_captions.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // Rows past those read answer with empty text, so a table of 100,000 rows needs only its
        // first screen's texts.
        if (index.row() >= m_rows.size())
            return QString();
        const QVector<QString> &row = m_rows.at(index.row());
        // Short rows are padded with empty text rather than read past their end.
        return index.column() < row.size() ? row.at(index.column()) : QString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // Row headers number from 1, as a grid's row numbers do.
        return orientation == Qt::Horizontal ? QVariant(m_captions.value(section)) : QVariant(section + 1);
    }

private:
    QStringList m_captions;
    QVector<QVector<QString>> m_rows;
    int m_total;
};

class Copier {
public:
    // Holds the callback by reference, so a Copier must not outlive the FillGrid it was given;
    // build keeps it local to one call.
    explicit Copier(const PlainWindow::FillGrid &fill) : m_fill(fill) {}
    // Every widget copy() makes, the root included; build reports it as the widget count.
    int widgets = 0;

    QWidget *copy(const QWidget *from, QWidget *parent)
    {
        // True by default; make clears it for containers, whose children are then copied one by
        // one.
        bool ownInsides = true;
        QWidget *to = make(from, parent, &ownInsides);
        ++widgets;
        // The same geometry within the parent, so each copy sits where the original does.
        to->setGeometry(from->geometry());
        to->setToolTip(from->toolTip());
        // Only explicitly hidden widgets are hidden; the rest show with their parent.
        if (from->isHidden())
            to->hide();
        if (!ownInsides) {
            // Only widget children that are not windows of their own are copied, so dialogs and
            // popups owned by the window stay out.
            for (const QObject *child : from->children())
                if (const auto *w = qobject_cast<const QWidget *>(child); w && !w->isWindow())
                    copy(w, to);
        }
        return to;
    }

private:
    const PlainWindow::FillGrid &m_fill;

    /// The plain widget standing for from; ownInsides says it makes its own
    /// children (a table's headers, a combo box's list) and is not descended.
    QWidget *make(const QWidget *from, QWidget *parent, bool *ownInsides)
    {
        if (const auto *v = qobject_cast<const QTableView *>(from)) {
            auto *t = new QTableView(parent);
            QStringList captions;
            const QAbstractItemModel *m = v->model();
            // A view without a model gives no captions and so a table of no columns.
            for (int c = 0; m && c < m->columnCount(); ++c)
                captions << m->headerData(c, Qt::Horizontal).toString();
            // The headers set first, as the toolkit offers: a table of many
            // rows of one height is then sized without asking each row.
            for (auto [to, from] : {std::pair{t->horizontalHeader(), v->horizontalHeader()},
                                    std::pair{t->verticalHeader(), v->verticalHeader()}}) {
                to->setVisible(!from->isHidden());
                // Only section 0's resize mode is carried, applied to the whole header; an empty
                // header has no section to ask.
                if (from->count() > 0)
                    to->setSectionResizeMode(from->sectionResizeMode(0));
                to->setDefaultSectionSize(from->defaultSectionSize());
            }
            // The model is parented to the table and dies with it; the fill callback runs here,
            // once per table.
            t->setModel(new TextTable(captions, m_fill(v), t));
            for (int c = 0; c < captions.size(); ++c) {
                t->setColumnWidth(c, v->columnWidth(c));
                t->setColumnHidden(c, v->isColumnHidden(c));
            }
            // On an empty model index(0, 0) is invalid and no cell becomes current.
            t->setCurrentIndex(t->model()->index(0, 0));
            return t;
        }
        if (const auto *e = qobject_cast<const QLineEdit *>(from))
            return new QLineEdit(e->text(), parent);
        // Any spin box becomes a line edit holding its shown text.
        if (const auto *s = qobject_cast<const QAbstractSpinBox *>(from))
            return new QLineEdit(s->text(), parent);
        if (const auto *c = qobject_cast<const QComboBox *>(from)) {
            auto *box = new QComboBox(parent);
            QStringList items;
            for (int i = 0; i < c->count(); ++i)
                items << c->itemText(i);
            box->addItems(items);
            box->setEditable(c->isEditable());
            // Only the item texts are carried; item data and icons are not.
            box->setCurrentIndex(c->currentIndex());
            return box;
        }
        if (const auto *t = qobject_cast<const QTextEdit *>(from)) {
            auto *edit = new QTextEdit(parent);
            edit->setPlainText(t->toPlainText());
            return edit;
        }
        if (const auto *t = qobject_cast<const QPlainTextEdit *>(from))
            return new QPlainTextEdit(t->toPlainText(), parent);
        if (const auto *b = qobject_cast<const QCheckBox *>(from)) {
            auto *box = new QCheckBox(b->text(), parent);
            box->setChecked(b->isChecked());
            return box;
        }
        if (const auto *b = qobject_cast<const QRadioButton *>(from)) {
            auto *button = new QRadioButton(b->text(), parent);
            button->setChecked(b->isChecked());
            return button;
        }
        if (const auto *b = qobject_cast<const QToolButton *>(from)) {
            auto *button = new QToolButton(parent);
            button->setText(b->text());
            button->setIcon(b->icon());
            button->setToolButtonStyle(b->toolButtonStyle());
            return button;
        }
        if (const auto *b = qobject_cast<const QPushButton *>(from))
            return new QPushButton(b->icon(), b->text(), parent);
        if (const auto *l = qobject_cast<const QLabel *>(from)) {
            auto *label = new QLabel(l->text(), parent);
            if (!l->pixmap().isNull())
                label->setPixmap(l->pixmap());
            return label;
        }
        if (const auto *bar = qobject_cast<const QMenuBar *>(from)) {
            auto *menus = new QMenuBar(parent);
            // Only the menu titles are copied, not the menus beneath them.
            for (QAction *a : bar->actions())
                menus->addAction(a->text());
            return menus;
        }
        if (const auto *bar = qobject_cast<const QToolBar *>(from)) {
            auto *tools = new QToolBar(parent);
            tools->setToolButtonStyle(bar->toolButtonStyle());
            tools->setIconSize(bar->iconSize());
            for (QAction *a : bar->actions()) {
                if (a->isSeparator())
                    tools->addSeparator();
                else
                    tools->addAction(a->icon(), a->text());
            }
            return tools;
        }
        if (const auto *bar = qobject_cast<const QTabBar *>(from)) {
            auto *tabs = new QTabBar(parent);
            for (int i = 0; i < bar->count(); ++i)
                tabs->addTab(bar->tabText(i));
            tabs->setCurrentIndex(bar->currentIndex());
            return tabs;
        }
        if (qobject_cast<const QStatusBar *>(from)) {
            *ownInsides = false;
            return new QStatusBar(parent);
        }
        // Frames, panels, splitters and scroll areas: a plain widget with
        // the copies of what they hold.
        *ownInsides = false;
        return new QWidget(parent);
    }
};

} // namespace

PlainWindow::PlainWindow(const QWidget *original, FillGrid fill) : m_original(original), m_fill(std::move(fill))
{
}

PlainWindow::~PlainWindow() = default;

double PlainWindow::build(QWidget *host)
{
    // The old copy is destroyed and pending events run before the timer starts, so neither falls
    // inside the figure.
    m_copy.reset();
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    Copier copier(m_fill);
    // Parented to host when one is given; with null host the copy is a top-level window.
    m_copy.reset(copier.copy(m_original, host));
    m_widgets = copier.widgets;
    m_copy->setWindowTitle(m_original->windowTitle());
    m_copy->show();
    // Handles the show, layout and paint events queued by show(), so they count in the time.
    QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

} // namespace brel::bench
