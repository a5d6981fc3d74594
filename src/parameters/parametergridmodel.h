#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <vector>

namespace kln2 {

struct ProgramState;

// The rows of the parameter grid: one per parameter of the main list (application set 1) in the
// selected firmware, in table order, continuation records left out. Each row keeps the texts the
// grid shows and the hidden texts it filters and colours by, built from the program value
// (setting column in use), the transfer column and the default.
//
// Rows are made by a rebuild only; afterwards a refresh rewrites just the rows whose record was
// marked for redrawing (Refresh_Prm) and reports those whose texts changed with dataChanged.
class ParameterGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ModifiedChecked,
        ParameterNumber,
        PrmAddressInfo,
        Title,
        WORKVALUE,
        DriveSetting,
        ConversionParameterNumber,
        ConversionSetting,
        ConversionSettingDescription,
        Description,
        Description2,
        PRMNUM,
        CTRLMODE0,
        CTRLMODE1,
        CTRLMODE2,
        CTRLMODE3,
        CTRLMODE4,
        CTRLMODE5,
        CTRLMODE6,
        CTRLMODE7,
        PRMSEARCH,
        DEFAULTSETTING,
        MODIFIED_FLAG_PRM_DEF,
        MODIFIED_FLAG_DRV_DEF,
        MODIFIED_FLAG_PRM_DRV,
        PRMDISPLAYFLAG,
        TreeGroupIndex,
        TreeSubGroupIndex,
        ColumnCount
    };

    // The parameter's slot in prmTable, for every cell.
    static constexpr int SlotRole = Qt::UserRole + 1;

    explicit ParameterGridModel(ProgramState &state, QObject *parent = nullptr);

    // Rebuild: recreate every row from the tables. Otherwise rewrite the rows whose record is
    // marked for redrawing; returns the rows whose texts changed.
    QList<int> update(bool rebuild);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The text of a cell; empty for a row or column that does not exist.
    QString cell(int row, Column column) const;
    int slotOfRow(int row) const;
    // The row of a slot; -1 when the slot is not listed.
    int rowOfSlot(int slot) const;

    // "No.", "Parameter", ...; empty for the columns that carry state only.
    static QString caption(Column column);
    // Columns the grid shows (the drive columns only in a comparison).
    static bool isShownColumn(Column column);

private:
    struct Row {
        int slot = 0;
        std::array<QString, ColumnCount> cells;
    };

    static bool isListed(int slot);
    void fillRow(Row &row, bool all) const;

    ProgramState &m_state;
    std::vector<Row> m_rows;
};

}  // namespace kln2
