/*
 * Shows the floor plans of a comma text list as a column of thumbnail rows beside a large view,
 * and lets an editable browser add copied pictures and drop names from the list. addRow starts a
 * background thumbnail decode for each row, and thumbnailDecoded fills the row in, putting the
 * thumbnail into the large view for the current row. showCurrent and requestLargeDecode then ask
 * for a decode sized to the view, and largeDecoded accepts only the answer to the newest request
 * counted in m_largeRequest. m_names keeps every listed name while m_rows holds only shown files;
 * each Row::nameIndex points into m_names and deletions keep them in step.
 */
#include "listings/PicBrowserForm.h"

#include "base/FileDialogs.h"
#include "base/Messages.h"
#include "datastore/CommaText.h"
#include "datastore/Globalvar.h"
#include "listings/PictureNames.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace brel {

namespace {

const QColor Background(208, 224, 239);

/// A thumbnail square: the picture fitted and centred on white, or a grey
/// square with a short text (still loading, cannot be shown).
QIcon thumbnailSquare(const QImage &picture, const QString &text)
{
    const int side = TPicBrowserFm::ThumbnailSize;
    QImage square(side, side, QImage::Format_RGB32);
    square.fill(picture.isNull() ? QColor(236, 236, 236) : QColor(Qt::white));
    QPainter p(&square);
    if (!picture.isNull()) {
        // A 300×200 picture scales to 150×100 and goes to (0,25), centred vertically.
        const QSize size = picture.size().scaled(side, side, Qt::KeepAspectRatio);
        const QRect target(QPoint((side - size.width()) / 2, (side - size.height()) / 2), size);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, picture);
    } else {
        p.setPen(QColor(90, 90, 90));
        p.drawText(square.rect().adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap, text);
    }
    // The outline is drawn after the content so it stays on top; side - 1 keeps the one-pixel
    // frame inside the square.
    p.setPen(QColor(170, 170, 170));
    p.drawRect(0, 0, side - 1, side - 1);
    p.end();
    // The selection colours the row, never the picture.
    const QPixmap pixmap = QPixmap::fromImage(square);
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Selected);
    return icon;
}

} // namespace

// ------------------------------------------------------------ PictureView

PictureView::PictureView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(200, 150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PictureView::setImage(const QImage &image)
{
    // The view shows either an image or a message: each setter clears the other, and paintEvent
    // prefers the image.
    m_image = image;
    m_message.clear();
    update();
}

void PictureView::setMessage(const QString &text)
{
    m_image = QImage();
    m_message = text;
    update();
}

void PictureView::clear()
{
    m_image = QImage();
    m_message.clear();
    update();
}

void PictureView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(170, 170, 170));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // The same 4-pixel inset is taken off in viewPixels, so a large decode matches this area.
    const QRect area = rect().adjusted(4, 4, -4, -4);
    if (!m_image.isNull()) {
        const QSize size = m_image.size().scaled(area.size(), Qt::KeepAspectRatio);
        const QRect target(
            area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_image);
    } else if (!m_message.isEmpty()) {
        p.setPen(QColor(60, 60, 60));
        p.drawText(area.adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, m_message);
    }
}

void PictureView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Lets the browser restart its resize timer on every size change.
    emit resized();
}

// ---------------------------------------------------------- TPicBrowserFm

TPicBrowserFm::TPicBrowserFm(bool editable, QWidget *parent)
    : TEnterFm(parent), m_editable(editable), m_cancel(std::make_shared<std::atomic_bool>(false))
{
    setObjectName(QStringLiteral("PicBrowserFm"));
    setWindowTitle(tr("房型图查看"));
    setModal(true);
    resize(900, 620);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Background);
    setPalette(pal);
    setAutoFillBackground(true);

    m_lvPictures = new QListWidget(this);
    m_lvPictures->setObjectName(QStringLiteral("lvPictures"));
    m_lvPictures->setAccessibleName(tr("房型图列表"));
    m_lvPictures->setViewMode(QListView::ListMode);
    m_lvPictures->setIconSize(QSize(ThumbnailSize, ThumbnailSize));
    m_lvPictures->setUniformItemSizes(true);
    m_lvPictures->setTextElideMode(Qt::ElideMiddle);
    m_lvPictures->setFixedWidth(340);
    m_lvPictures->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lvPictures->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    btnAdd = new QPushButton(tr("＋房型图"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDel = new QPushButton(tr("－房型图"), this);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    m_imgPicture = new PictureView(this);
    m_imgPicture->setObjectName(QStringLiteral("imgPicture"));
    m_imgPicture->setAccessibleName(tr("房型图"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDel);
    buttons->addStretch();
    auto *right = new QVBoxLayout;
    right->addLayout(buttons);
    right->addWidget(m_imgPicture, 1);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_lvPictures);
    layout->addLayout(right, 1);

    connect(btnAdd, &QPushButton::clicked, this, &TPicBrowserFm::btnAddClick);
    connect(btnDel, &QPushButton::clicked, this, &TPicBrowserFm::btnDelClick);
    // takeItem in btnDelClick fires this while m_rows no longer matches the list; m_removing skips
    // showCurrent then, and btnDelClick calls it itself afterwards.
    connect(m_lvPictures, &QListWidget::currentRowChanged, this, [this] {
        if (!m_removing)
            showCurrent();
    });
    // A larger view wants a finer decode; wait until the resizing settles.
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(150);
    connect(&m_resizeTimer, &QTimer::timeout, this, [this] {
        const int row = currentPicture();
        // Acts only when the current row decoded fine and the large view is still meant for that
        // row's path.
        if (row < 0 || m_rows[size_t(row)].status != JpegStatus::Ok || m_largePath != m_rows[size_t(row)].path)
            return;
        // Re-decodes when only the thumbnail is shown, or the shown image is narrower or lower
        // than the view in device pixels; a shrinking view keeps its image.
        if (m_largeDenom == 0 || m_imgPicture->image().width() < viewPixels().width() ||
            m_imgPicture->image().height() < viewPixels().height())
            requestLargeDecode();
    });
    connect(m_imgPicture, &PictureView::resized, this, [this] { m_resizeTimer.start(); });
    updateButtons();
}

TPicBrowserFm::~TPicBrowserFm()
{
    // Decodes not yet started are dropped; running ones finish unseen.
    m_cancel->store(true);
}

void TPicBrowserFm::loadPictures(const QString &list)
{
    // Before the first show the view has no size yet; the large picture is
    // decoded for the size it will have.
    if (!isVisible())
        layout()->activate();
    // Every name stays in m_names, even empty ones and ones without a file, so pictureList writes
    // them all back.
    m_names = readCommaText(list);
    const QDir dir(pictureDir());
    for (int i = 0; i < m_names.size(); ++i) {
        const QString &name = m_names.at(i);
        const QString path = dir.filePath(name);
        // A listed file that is not there is skipped; its name stays listed.
        if (name.isEmpty() || !QFileInfo(path).isFile())
            continue;
        // With "a.jpg,gone.jpg,b.jpg" and gone.jpg absent, the rows get nameIndex 0 and 2.
        addRow(path, i);
    }
    // Selecting a row fires currentRowChanged, which starts showCurrent.
    if (!m_rows.empty())
        m_lvPictures->setCurrentRow(int(m_rows.size()) - 1);
    updateButtons();
    // With no rows nothing is pending, so thumbnailsReady is emitted at once.
    if (thumbnailsShown())
        emit thumbnailsReady();
}

QString TPicBrowserFm::pictureList() const
{
    return writeCommaText(m_names);
}

QStringList TPicBrowserFm::PicturePaths() const
{
    QStringList out;
    for (const Row &row : m_rows)
        out << row.path;
    return out;
}

int TPicBrowserFm::currentPicture() const
{
    return m_lvPictures->currentRow();
}

JpegStatus TPicBrowserFm::pictureStatus(int row) const
{
    // A row outside the range reports Missing.
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].status : JpegStatus::Missing;
}

int TPicBrowserFm::rowOfPath(const QString &path) const
{
    // Decoded rows are skipped, so a path listed twice is filled in row by row as its decodes
    // finish; a row removed before its decode returns leaves no match and -1.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].path == path && !m_rows[i].decoded)
            return int(i);
    return -1;
}

void TPicBrowserFm::addRow(const QString &path, int nameIndex)
{
    // Status starts as Ok, so pictureStatus reports Ok while the decode runs.
    m_rows.push_back({path, nameIndex, JpegStatus::Ok, false, {}});
    auto *item = new QListWidgetItem(thumbnailSquare({}, tr("正在读取…")), QFileInfo(path).fileName(), m_lvPictures);
    item->setSizeHint(QSize(m_lvPictures->width() - 24, RowHeight));
    item->setToolTip(QFileInfo(path).fileName());
    // Counted before the decode starts; thumbnailDecoded takes it back off.
    ++m_pendingThumbnails;
    auto *watcher = new QFutureWatcher<JpegImage>(this);
    // The path, not the row index, is captured, because deletions shift rows before the decode
    // finishes.
    connect(watcher, &QFutureWatcher<JpegImage>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        thumbnailDecoded(path, watcher->result());
    });
    watcher->setFuture(decodeJpegAsync(path, QSize(ThumbnailSize, ThumbnailSize), JpegFit::Fitted, m_cancel));
}

void TPicBrowserFm::thumbnailDecoded(const QString &path, const JpegImage &result)
{
    // Taken off even when the row has been removed, so thumbnailsShown still becomes true.
    --m_pendingThumbnails;
    const int row = rowOfPath(path);
    if (row >= 0) {
        Row &r = m_rows[size_t(row)];
        r.decoded = true;
        r.status = result.status;
        r.thumbnail = result.image;
        QListWidgetItem *item = m_lvPictures->item(row);
        const QString name = QFileInfo(path).fileName();
        if (result.ok()) {
            item->setIcon(thumbnailSquare(result.image, {}));
        } else {
            item->setIcon(thumbnailSquare({}, tr("无法显示")));
            item->setToolTip(jpegStatusText(result.status, name));
        }
        // A failure is shown as its message through showCurrent; a success replaces the view only
        // while no sized decode has arrived (m_largeDenom 0).
        if (row == currentPicture()) {
            if (!result.ok())
                showCurrent(); // its message instead of the picture
            else if (m_largeDenom == 0)
                m_imgPicture->setImage(result.image); // stands in until the finer decode arrives
        }
    }
    if (thumbnailsShown())
        emit thumbnailsReady();
}

void TPicBrowserFm::showCurrent()
{
    const int row = currentPicture();
    // Bumping the counter makes any outstanding large decode stale, even on the paths below that
    // start none.
    ++m_largeRequest;
    m_largeDenom = 0;
    if (row < 0) {
        m_largePath.clear();
        m_imgPicture->clear();
        m_largePending = 0;
        emit largeViewReady();
        return;
    }
    const Row &r = m_rows[size_t(row)];
    // When the same path is shown again, the picture already in the view stays instead of dropping
    // back to the thumbnail.
    const bool samePicture = m_largePath == r.path;
    m_largePath = r.path;
    if (r.status != JpegStatus::Ok) {
        m_imgPicture->setMessage(jpegStatusText(r.status, QFileInfo(r.path).fileName()));
        m_largePending = 0;
        emit largeViewReady();
        return;
    }
    // The thumbnail stands in until the finer decode arrives.
    if (!samePicture || m_imgPicture->image().isNull())
        m_imgPicture->setImage(r.thumbnail);
    requestLargeDecode();
}

QSize TPicBrowserFm::viewPixels() const
{
    // A 600×400 view at device pixel ratio 2 gives (592×392)·2 = 1184×784 pixels.
    return (QSizeF(m_imgPicture->size().shrunkBy(QMargins(4, 4, 4, 4))) * m_imgPicture->devicePixelRatioF()).toSize();
}

void TPicBrowserFm::requestLargeDecode()
{
    // Numbers this request; any later showCurrent or request makes its result stale in
    // largeDecoded.
    const quint64 request = ++m_largeRequest;
    const QString path = m_largePath;
    // largeViewShown stays false until largeDecoded accepts this answer.
    m_largePending = 1;
    auto *watcher = new QFutureWatcher<JpegImage>(this);
    connect(watcher, &QFutureWatcher<JpegImage>::finished, this, [this, watcher, request, path] {
        watcher->deleteLater();
        largeDecoded(request, path, watcher->result());
    });
    watcher->setFuture(decodeJpegAsync(path, viewPixels(), JpegFit::Fitted, m_cancel));
}

void TPicBrowserFm::largeDecoded(quint64 request, const QString &path, const JpegImage &result)
{
    // Another picture (or size) was asked for since.
    if (request != m_largeRequest)
        return;
    m_largePending = 0;
    if (result.ok()) {
        // A nonzero scale stops thumbnailDecoded from replacing the image and tells the resize
        // timer a sized decode is shown.
        m_largeDenom = result.scaleDenom;
        m_imgPicture->setImage(result.image);
    } else {
        // The file went away or changed since its thumbnail was made.
        m_imgPicture->setMessage(jpegStatusText(result.status, QFileInfo(path).fileName()));
    }
    emit largeViewReady();
}

void TPicBrowserFm::updateButtons()
{
    btnAdd->setEnabled(m_editable);
    // Removing needs a row to remove.
    btnDel->setEnabled(m_editable && !m_rows.empty());
}

void TPicBrowserFm::btnAddClick()
{
    // An empty name means the dialog was cancelled.
    const QString file = FileDialogs::getOpenFileName(tr("选择房型图..."), QString(), {tr("房型图 (*.jpg)")});
    if (file.isEmpty())
        return;
    addPicture(file);
}

bool TPicBrowserFm::addPicture(const QString &fileName)
{
    // A read-only browser or a path that is no file fails without a message.
    if (!m_editable)
        return false;
    const QFileInfo chosen(fileName);
    if (!chosen.isFile())
        return false;
    // Checked before the copy, so no foreign file lands in the picture folder.
    const JpegImage header = readJpegHeader(fileName);
    if (!header.ok()) {
        Messages::error(jpegStatusText(header.status, chosen.fileName()));
        return false;
    }
    const QString folder = pictureDir();
    if (!QDir().mkpath(folder)) {
        Messages::error(tr("无法建立房型图文件夹“%1”。").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    // Built from the current time; a clash in the folder adds "-2", "-3", ... so no existing file
    // is overwritten.
    const QString name = uniquePictureName(folder, fileName, QDateTime::currentDateTime());
    const QString target = QDir(folder).filePath(name);
    QFile source(fileName);
    if (!source.copy(target)) {
        Messages::error(tr("复制房型图“%1”失败：%2").arg(chosen.fileName(), source.errorString()));
        return false;
    }
    m_names << name;
    // The new name is last in m_names, so its row points at the last index.
    addRow(target, int(m_names.size()) - 1);
    // Selecting the new row shows it through showCurrent.
    m_lvPictures->setCurrentRow(int(m_rows.size()) - 1);
    updateButtons();
    return true;
}

void TPicBrowserFm::btnDelClick()
{
    const int row = currentPicture();
    if (!m_editable || row < 0)
        return;
    // With names [a,b,c] and rows for a and c (0 and 2), removing a drops name 0 and c's index
    // becomes 1.
    const int nameIndex = m_rows[size_t(row)].nameIndex;
    // The file stays in the picture folder; only the list forgets it.
    m_names.removeAt(nameIndex);
    for (Row &r : m_rows)
        if (r.nameIndex > nameIndex)
            --r.nameIndex;
    // m_rows is shortened before takeItem so list rows and m_rows indexes agree again.
    m_rows.erase(m_rows.begin() + row);
    m_removing = true;
    delete m_lvPictures->takeItem(row);
    m_removing = false;
    // The current row may not change here, so currentRowChanged may not fire; showCurrent is
    // called explicitly below.
    if (m_rows.empty())
        m_lvPictures->setCurrentRow(-1);
    else
        m_lvPictures->setCurrentRow(int(m_rows.size()) - 1);
    showCurrent();
    updateButtons();
    if (thumbnailsShown())
        emit thumbnailsReady();
}

QString BrowsePictures(bool editable, const QString &list, QWidget *parent)
{
    // The browser lives on the stack; exec blocks until it closes, and the list is returned
    // whether or not it was edited.
    TPicBrowserFm fm(editable, parent);
    fm.loadPictures(list);
    fm.exec();
    return fm.pictureList();
}

} // namespace brel
