/*
 * Keeps one row of display and state texts for each listed parameter and serves them to the grid's
 * views. update(true) recreates every row from the parameter tables. update(false) walks the
 * existing rows, collects and clears the refreshPrm marks on each row's record and on the
 * continuation records that follow it, and rewrites only the marked rows. It emits dataChanged
 * only for rows whose texts actually changed. data derives its colours from the hidden flag
 * columns, and flags opens only the program-value cell to editing, which the delegate then serves.
 */
#include "parameters/parametergridmodel.h"

#include "drivemodel/parameterinfo.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"

#include <QBrush>
#include <QColor>

namespace kln2 {

namespace {

const QColor kModifiedBackground(255, 0, 0);
const QColor kDifferentBackground(255, 255, 0);
const QColor kReadOnlyText(128, 128, 128);

const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");

}  // namespace

ParameterGridModel::ParameterGridModel(ProgramState &state, QObject *parent)
    : QAbstractTableModel(parent), m_state(state) {}

// A continuation record is never a row of its own. Its value shows through the row of the record
// its chain starts on.
bool ParameterGridModel::isListed(int slot) {
    const ParameterRecord *rec = parameterRecord(slot);
    return rec != nullptr && rec->applicationId.test(1) && parameterInFirmware(slot) && !rec->isContinuation;
}

void ParameterGridModel::fillRow(Row &row, bool all) const {
    const ParameterRecord &rec = *parameterRecord(row.slot);
    ParameterInfo program, drive, def;
    // The three ParameterInfo values come from the same record with different column arguments.
    // Their texts feed the program, drive and default columns and the flags compared below.
    buildParameterInfo(rec, 0, 0, program);
    buildParameterInfo(rec, 3, 0, drive);
    buildParameterInfo(rec, 4, 0, def);

    auto &c = row.cells;
    // Number, address, title and slot are written only on a rebuild. A refresh leaves them as they
    // are and rewrites just the value-dependent texts.
    if (all) {
        c[ParameterNumber] = program.prmNumber;
        c[PrmAddressInfo] = program.prmAddr;
        c[Title] = program.prmTitle;
        c[PRMNUM] = QString::number(row.slot);
    }
    c[WORKVALUE] = program.prmValue + program.prmUnitWSp;
    c[DriveSetting] = drive.prmValue + drive.prmUnitWSp;
    c[Description] = program.prmInfo;
    c[Description2] = drive.prmInfo;
    // Every setting column gets the same level. Advanced records get "F", which
    // ParameterGridFilter admits only with factory access, and CTRLMODE7 is always "4".
    const QString level = rec.advanced >= 1 ? QStringLiteral("F") : QStringLiteral("4");
    for (int m = CTRLMODE0; m <= CTRLMODE6; ++m)
        c[m] = level;
    c[CTRLMODE7] = QStringLiteral("4");
    // The search text joins number, title, value with unit and info, separated by spaces, so a
    // search can hit any of them.
    c[PRMSEARCH] = program.prmNumber + QLatin1Char(' ') + program.prmTitle + QLatin1Char(' ') + program.prmValue +
                   program.prmUnitWSp + QLatin1Char(' ') + program.prmInfo;
    const bool readOnly = rec.monitorOnly;
    // A monitor-only record shows "--" as its default, and all three of its modified flags stay
    // "0" whatever its values are.
    c[DEFAULTSETTING] = readOnly ? QStringLiteral("--") : def.prmValue + def.prmUnitWSp;
    // The flags compare the value texts without their units: "1" when they differ, otherwise "0".
    c[MODIFIED_FLAG_PRM_DEF] = !readOnly && program.prmValue != def.prmValue ? kOne : kZero;
    c[MODIFIED_FLAG_DRV_DEF] = !readOnly && drive.prmValue != def.prmValue ? kOne : kZero;
    c[MODIFIED_FLAG_PRM_DRV] = !readOnly && program.prmValue != drive.prmValue ? kOne : kZero;
    c[PRMDISPLAYFLAG] = QString::number(program.prmDisplay);
    c[TreeGroupIndex] = QString::number(rec.intTreeMainIndex);
    c[TreeSubGroupIndex] = c[TreeGroupIndex];
}

QList<int> ParameterGridModel::update(bool rebuild) {
    ProgramState &s = m_state;
    QList<int> changed;
    if (rebuild) {
        beginResetModel();
        m_rows.clear();
        for (int slot = 1; slot <= s.prmCount; ++slot) {
            if (!isListed(slot))
                continue;
            // The mark is cleared while rows are rebuilt, so that the next refresh does not redraw
            // a row that was just built fresh.
            parameterRecord(slot)->refreshPrm = false;
            Row row;
            row.slot = slot;
            fillRow(row, true);
            m_rows.push_back(std::move(row));
        }
        endResetModel();
        // A rebuild reports no changed rows. The model reset already makes the views reread
        // everything.
        return changed;
    }

    // A value stored into a continuation record changes the text of the row its chain starts on.
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const int head = m_rows[r].slot;
        if (parameterRecord(head) == nullptr)
            continue;
        bool marked = false;
        // The chain runs from the head slot through the continuation records that follow it. It
        // stops at the next non-continuation record or at a missing record.
        for (int slot = head; slot <= s.prmCount; ++slot) {
            ParameterRecord *rec = parameterRecord(slot);
            if (rec == nullptr || (slot != head && !rec->isContinuation))
                break;
            // Each mark in the chain is cleared even after one has already been found, so that no
            // mark is left for the next refresh.
            marked = marked || rec->refreshPrm;
            rec->refreshPrm = false;
        }
        if (!marked)
            continue;
        // A store marks its row even when the value stayed the same (the Motor FLA limits are
        // applied after every edit): only rows whose texts changed are redrawn.
        const auto before = m_rows[r].cells;
        fillRow(m_rows[r], false);
        if (m_rows[r].cells == before)
            continue;
        changed.append(int(r));
        // The range covers every column, the hidden ones included, so the filter proxy
        // re-evaluates the row against its conditions.
        emit dataChanged(index(int(r), 0), index(int(r), ColumnCount - 1));
    }
    return changed;
}

int ParameterGridModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ParameterGridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString ParameterGridModel::cell(int row, Column column) const {
    if (row < 0 || row >= int(m_rows.size()) || column < 0 || column >= ColumnCount)
        return QString();
    // The row and column were checked above, so these size_t casts cannot wrap.
    return m_rows[size_t(row)].cells[size_t(column)];
}

int ParameterGridModel::slotOfRow(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].slot : 0;
}

int ParameterGridModel::rowOfSlot(int slot) const {
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].slot == slot)
            return int(r);
    return -1;
}

QVariant ParameterGridModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= ColumnCount)
        return {};
    const Row &row = m_rows[size_t(index.row())];
    const auto column = Column(index.column());
    // A display flag of "2" greys the number, title and value of the row. This only applies when
    // neither highlight below already sets the foreground.
    const bool readOnly = row.cells[PRMDISPLAYFLAG] == QStringLiteral("2");
    const bool modified = row.cells[MODIFIED_FLAG_PRM_DEF] == kOne;

    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return row.cells[size_t(column)];
    case SlotRole:
        return row.slot;
    case Qt::BackgroundRole:
        // The modified highlight is checked first, so a modified value keeps its white text even
        // on a read-only row.
        if (column == WORKVALUE && modified)
            return QBrush(kModifiedBackground);
        // The comparison uses the full texts, units included. The drive cell is highlighted
        // whenever its shown text differs from the program value.
        if (column == DriveSetting && row.cells[WORKVALUE] != row.cells[DriveSetting])
            return QBrush(kDifferentBackground);
        return {};
    case Qt::ForegroundRole:
        if (column == WORKVALUE && modified)
            return QBrush(QColor(Qt::white));
        if (column == DriveSetting && row.cells[WORKVALUE] != row.cells[DriveSetting])
            return QBrush(QColor(Qt::black));
        if (readOnly && (column == ParameterNumber || column == Title || column == WORKVALUE))
            return QBrush(kReadOnlyText);
        return {};
    default:
        return {};
    }
}

QVariant ParameterGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return caption(Column(section));
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ParameterGridModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only the program-value column can ever become editable. Every other cell keeps the base
    // flags.
    if (!index.isValid() || index.column() != WORKVALUE)
        return f;
    const int slot = slotOfRow(index.row());
    // Changing the temperature units converts every temperature setting; that belongs to the
    // parameter editor, which does it.
    if (isParameterEditable(slot, m_state.selectedControlMode, 2) && dependencySlotOf(deiTemperatureUnits) != slot)
        f |= Qt::ItemIsEditable;
    return f;
}

QString ParameterGridModel::caption(Column column) {
    switch (column) {
    case ParameterNumber: return QStringLiteral("No.");
    case PrmAddressInfo: return QStringLiteral("Address");
    case Title: return QStringLiteral("Parameter");
    case WORKVALUE: return QStringLiteral("Program Setting");
    case DriveSetting: return QStringLiteral("KLN2 Setting");
    case ConversionSetting: return QStringLiteral("Conversion Setting");
    case ConversionSettingDescription: return QStringLiteral("Info (Conversion)");
    case Description: return QStringLiteral("Info (Program)");
    case Description2: return QStringLiteral("Info (KLN2)");
    case DEFAULTSETTING: return QStringLiteral("Default");
    case MODIFIED_FLAG_PRM_DEF: return QStringLiteral("Modified");
    default: return QString();
    }
}

// The page hides every column this returns false for. It then hides the two drive columns again
// until a comparison is shown.
bool ParameterGridModel::isShownColumn(Column column) {
    switch (column) {
    case ParameterNumber:
    case Title:
    case WORKVALUE:
    case DriveSetting:
    case Description:
    case Description2:
    case DEFAULTSETTING: return true;
    default: return false;
    }
}

}  // namespace kln2
