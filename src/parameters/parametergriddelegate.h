#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace kln2 {

struct ProgramState;

// Edits a program value in its grid cell: a list of the items enabled in the setting column for
// a list parameter, a line edit with the key filter of parameter edits for any other one. The
// value goes through the same routines as in the parameter editor (range, step, "Off", list
// items, the project marked modified), then the Motor FLA limits are applied again and the
// grid is told to redraw what changed.
class ParameterGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ParameterGridDelegate(const ProgramState &state, std::function<void()> afterStore, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    int columnInUse() const;

    const ProgramState &m_state;
    std::function<void()> m_afterStore;
};

}  // namespace kln2
