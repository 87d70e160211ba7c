#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <functional>
#include <memory>

class QTableView;
class QWidget;

namespace brel::bench {

/// The rows a grid shows, as texts, and how many rows its result has: what
/// a plain copy of a window fills its table with (the rows past the screen
/// are never asked for, but the table has them, as the grid does).
struct ScreenTexts {
    QVector<QVector<QString>> rows;
    qint64 total = 0;
};

/// A window's bare side: the same widget tree built from the toolkit's plain
/// widgets (a label for a label, a line box for any one-line box, a plain
/// table view for a grid...) at the same places with the same texts, the
/// grids filled with the texts the engine reads for their first screen,
/// shown and painted. The program's window against it is the program's own
/// machinery (data sets, rights, lookups, layouts) on top of what any
/// window showing the same must cost.
class PlainWindow {
public:
    /// Texts for each grid of the original, in the order of findChildren<QTableView *>().
    using FillGrid = std::function<ScreenTexts(const QTableView *original)>;

    /// Builds the copy of original (not timed here: build() is).
    PlainWindow(const QWidget *original, FillGrid fill);
    ~PlainWindow();
    PlainWindow(const PlainWindow &) = delete;
    PlainWindow &operator=(const PlainWindow &) = delete;

    /// Builds, shows and paints the copy, inside host when given (else as
    /// a window of its own); milliseconds. The copy of an earlier call is
    /// destroyed first (outside the time).
    double build(QWidget *host = nullptr);
    /// Widgets in the copy (to print beside the figure).
    int widgetCount() const { return m_widgets; }

private:
    const QWidget *m_original;
    FillGrid m_fill;
    std::unique_ptr<QWidget> m_copy;
    int m_widgets = 0;
};

} // namespace brel::bench
