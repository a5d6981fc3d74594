#include "parameters/parametergriddelegate.h"

#include "parameters/parametergridmodel.h"
#include "drivemodel/drivemodels.h"
#include "widgets/parameterbinding.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/programstate.h"

#include <QComboBox>
#include <QLineEdit>

namespace kln2 {

namespace {

// The parameter editor's edit lengths: numbers up to 6 characters, texts up to 15.
constexpr int kNumberEditLength = 6;
constexpr int kTextEditLength = 15;

}  // namespace

ParameterGridDelegate::ParameterGridDelegate(const ProgramState &state, std::function<void()> afterStore, QObject *parent)
    : QStyledItemDelegate(parent), m_state(state), m_afterStore(std::move(afterStore)) {}

int ParameterGridDelegate::columnInUse() const { return m_state.selectedControlMode; }

QWidget *ParameterGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const {
    const int slot = index.data(ParameterGridModel::SlotRole).toInt();
    if (isListParameter(slot)) {
        auto *box = new QComboBox(parent);
        setControlTag(box, slot);
        return box;
    }
    if (isEditParameter(slot)) {
        auto *edit = new QLineEdit(parent);
        setControlTag(edit, slot);
        edit->setMaxLength(isTextParameter(slot) ? kTextEditLength : kNumberEditLength);
        // Enter commits and closes the editor through the view's own handling of the key, which
        // sees it first; committing here as well would hand the view an editor it has let go.
        auto *keys = new ParameterEditKeyHandler([](QObject *) {}, edit);
        edit->installEventFilter(keys);
        return edit;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void ParameterGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    if (auto *box = qobject_cast<QComboBox *>(editor); box && isListParameter(controlTag(box))) {
        bindListCombo(columnInUse(), box, 0);
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor); edit && isEditParameter(controlTag(edit))) {
        bindValueEdit(columnInUse(), edit, true, 0);
        edit->selectAll();
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void ParameterGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &) const {
    if (auto *box = qobject_cast<QComboBox *>(editor))
        storeComboValue(columnInUse(), box);
    else if (auto *edit = qobject_cast<QLineEdit *>(editor))
        storeEditValue(columnInUse(), edit, true);
    else
        return;
    // A changed service factor or CT value moves the Motor FLA limits, which may move Motor FLA.
    refreshMotorFlaLimits();
    if (m_afterStore)
        m_afterStore();
}

}  // namespace kln2
