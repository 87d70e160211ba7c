/*
 * Keeps one box in step with one field of the data set behind a DataSource. It turns the source's
 * signals and the data set's close into reload and writableChanged for the box. Writes go through
 * writeText or writeValue, which first put the data set into edit state. A text that does not
 * convert waits in m_pendingText until updateData calls flush, and a failed flush vetoes the post.
 * m_writing is raised around the link's own edit and setValue calls, so the signals they cause
 * neither drop the pending text nor reload the box.
 */
#include "components/widgets/FieldLink.h"

#include "base/Messages.h"

namespace brel {

FieldLink::FieldLink(QObject *parent) : QObject(parent)
{
}

void FieldLink::setDataSource(DataSource *source)
{
    // Old connections go first, so the link never answers two sources.
    for (const auto &c : m_links)
        disconnect(c);
    m_links.clear();
    m_source = source;
    if (source) {
        m_links << connect(source, &DataSource::dataSetChanged, this, &FieldLink::rebind)
                << connect(source, &DataSource::dataChanged, this, &FieldLink::onDataChanged)
                << connect(source, &DataSource::stateChanged, this,
                           [this] {
                               // A state change the link did not cause drops the pending text.
                               if (!m_writing)
                                   m_pending = false;
                               emit writableChanged();
                           })
                << connect(source, &DataSource::updateData, this, [this](DataSet::PostVeto *veto) {
                       // A pending text that does not convert abandons the post, after flush has
                       // shown why.
                       if (!flush() && veto)
                           veto->abandon = true;
                   });
    }
    rebind();
}

void FieldLink::setDataField(const QString &field)
{
    m_field = field;
    rebind();
}

void FieldLink::rebind()
{
    // Remade for whichever data set the source now has, so the previous one's close no longer
    // reaches the box.
    disconnect(m_closeLink);
    // A close says nothing through the data source; the box must empty itself.
    if (DataSet *ds = dataSet())
        m_closeLink = connect(ds, &DataSet::afterClose, this, [this] {
            m_pending = false;
            emit writableChanged();
            emit reload();
        });
    m_pending = false;
    emit writableChanged();
    emit reload();
}

DataSet *FieldLink::dataSet() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

int FieldLink::fieldIndex() const
{
    DataSet *ds = dataSet();
    if (!ds || !ds->isActive() || m_field.isEmpty())
        return -1;
    return ds->fieldIndex(m_field);
}

FieldType FieldLink::fieldType() const
{
    const int f = fieldIndex();
    return f < 0 ? FieldType::Unknown : dataSet()->fieldInfo(f).type;
}

int FieldLink::fieldSize() const
{
    const int f = fieldIndex();
    return f < 0 ? 0 : dataSet()->fieldInfo(f).size;
}

bool FieldLink::canWrite() const
{
    const int f = fieldIndex();
    if (f < 0)
        return false;
    DataSet *ds = dataSet();
    if (ds->fieldInfo(f).readOnly || !ds->canModify())
        return false;
    // Outside insert state a current record is needed; recNo below 0 means there is none.
    return ds->state() == DataSet::State::Insert || ds->recNo() >= 0;
}

QVariant FieldLink::value() const
{
    const int f = fieldIndex();
    if (f < 0)
        return {};
    DataSet *ds = dataSet();
    if (ds->state() != DataSet::State::Insert && ds->recNo() < 0)
        return {};
    return ds->value(f);
}

void FieldLink::onDataChanged(int field)
{
    if (m_writing)
        return;
    // A negative field counts as a change of the whole record.
    if (field < 0) {
        m_pending = false;
        emit writableChanged();
        emit reload();
        return;
    }
    if (field == fieldIndex()) {
        m_pending = false;
        emit reload();
    }
}

bool FieldLink::ensureEditing()
{
    DataSet *ds = dataSet();
    if (ds->isEditing())
        return true;
    // Raised while edit() runs, so the signals it causes leave the pending text alone.
    m_writing = true;
    try {
        ds->edit();
    } catch (const EngineError &e) {
        m_writing = false;
        Messages::error(e.message());
        return false;
    }
    m_writing = false;
    return true;
}

bool FieldLink::writeText(const QString &text)
{
    if (!canWrite())
        return false;
    // A half-typed date fails to convert, yet the data set still enters edit state and the text
    // waits for flush; a complete one is written at once.
    const FieldInput typed = toFieldValue(text, fieldType(), messageName());
    if (!typed.ok()) {
        // Kept as typed; checked again when the record is posted.
        if (!ensureEditing())
            return false;
        m_pending = true;
        m_pendingText = text;
        return true;
    }
    return writeValue(typed.value());
}

bool FieldLink::writeValue(const QVariant &value)
{
    if (!canWrite() || !ensureEditing())
        return false;
    // Keeps this write's own dataChanged from reloading the box over the typing.
    m_writing = true;
    try {
        dataSet()->setValue(fieldIndex(), value);
    } catch (const EngineError &e) {
        m_writing = false;
        Messages::error(e.message());
        return false;
    }
    m_writing = false;
    m_pending = false;
    return true;
}

bool FieldLink::flush()
{
    if (!m_pending)
        return true;
    const FieldInput typed = toFieldValue(m_pendingText, fieldType(), messageName());
    if (!typed.ok()) {
        Messages::error(typed.message());
        return false;
    }
    return writeValue(typed.value());
}

QString FieldLink::messageName() const
{
    return m_label.isEmpty() ? m_field : m_label;
}

} // namespace brel
