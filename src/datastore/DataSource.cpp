/*
 * Links a DataSource to one DataSet at a time and relays its stateChanged, dataChanged and
 * aboutToPost signals; DataNavigator listens to a source and enables and runs its buttons. Every
 * signal a navigator gets from its source, and the source's destruction, become statesChanged, so
 * buttons can ask isEnabled again. press checks the button, emits aboutToPress, then acts on the
 * data set the source holds at that moment.
 */
#include "datastore/DataSet.h"

#include "datastore/LongWork.h"

#include <QCoreApplication>

#include <optional>

namespace brel {

// --------------------------------------------------------------- DataSource

DataSource::DataSource(QObject *parent) : QObject(parent)
{
}

void DataSource::setDataSet(DataSet *dataSet)
{
    // The same data set is not linked twice. Setting null again still runs when links remain, so
    // they are dropped.
    if (m_dataSet == dataSet && (dataSet || m_links.isEmpty()))
        return;
    // Only the links this source made are kept and cut, leaving other listeners of the data set
    // alone.
    for (const auto &c : m_links)
        disconnect(c);
    m_links.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        m_links << connect(dataSet, &DataSet::stateChanged, this, &DataSource::stateChanged);
        m_links << connect(dataSet, &DataSet::dataChanged, this, &DataSource::dataChanged);
        m_links << connect(dataSet, &DataSet::aboutToPost, this, &DataSource::updateData);
        // A destroyed data set clears the source's pointer and announces null, so no one keeps
        // using it.
        m_links << connect(dataSet, &QObject::destroyed, this, [this] {
            for (const auto &c : m_links)
                disconnect(c);
            m_links.clear();
            m_dataSet = nullptr;
            emit dataSetChanged(nullptr);
        });
    }
    emit dataSetChanged(dataSet);
}

// ------------------------------------------------------------ DataNavigator

DataNavigator::DataNavigator(QObject *parent) : QObject(parent)
{
}

void DataNavigator::setDataSource(DataSource *source)
{
    // Cuts every link from the old source to this navigator before taking the new one.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &DataSource::dataSetChanged, this, &DataNavigator::statesChanged);
        connect(source, &DataSource::stateChanged, this, &DataNavigator::statesChanged);
        connect(source, &DataSource::dataChanged, this, &DataNavigator::statesChanged);
        connect(source, &QObject::destroyed, this, &DataNavigator::statesChanged);
    }
    emit statesChanged();
}

bool DataNavigator::isEnabled(Button button) const
{
    DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    // With no data set, or one that is not open, every button is disabled.
    if (!ds || !ds->isActive())
        return false;
    const bool modify = ds->canModify();
    switch (button) {
    case First:
    case Prior:
        return !ds->bof();
    case Next:
    case Last:
        return !ds->eof();
    // Re-reading changes nothing, so a read-only result (the log) may be refreshed too.
    case Refresh:
        return true;
    case Insert:
        return modify;
    case Delete:
        // Delete also needs a row to stand on.
        return modify && !ds->isEmpty();
    case Edit:
        return modify && !ds->isEditing();
    case Post:
    case Cancel:
        return modify && ds->isEditing();
    }
    return false;
}

void DataNavigator::press(Button button)
{
    // isEnabled is asked again, so a press on a disabled button does nothing.
    if (!m_source || !m_source->dataSet() || !m_source->dataSet()->isActive() || !isEnabled(button))
        return;
    emit aboutToPress(button);
    // The press may have given the source another data set (a search window
    // opening a management window): act on the one it holds now.
    DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    if (!ds || !ds->isActive())
        return;
    // Moves read a page, and 末条 after a sort the last one: long on a large
    // file.
    std::optional<LongWork> work;
    // Only moves and refresh run under LongWork, which lasts until the action returns.
    if (button == First || button == Prior || button == Next || button == Last || button == Refresh)
        work.emplace(ds->database());
    try {
        switch (button) {
        case First:
            ds->first();
            break;
        case Prior:
            ds->prior();
            break;
        case Next:
            ds->next();
            break;
        case Last:
            ds->last();
            break;
        case Insert:
            ds->append();
            break;
        case Delete:
            ds->remove();
            break;
        case Edit:
            ds->edit();
            break;
        case Post:
            ds->post();
            break;
        case Cancel:
            ds->cancel();
            break;
        case Refresh:
            ds->refresh();
            break;
        }
    } catch (const EngineError &e) {
        // 取消 leaves the data set where it was: nothing to report.
        if (!LongWork::isCancel(e))
            throw;
    }
    // Errors other than a cancel leave here before this point, so no statesChanged follows them.
    emit statesChanged();
}

} // namespace brel
