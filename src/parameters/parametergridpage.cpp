/*
 * Builds the parameters page: a group tree on the left, and on the right a caption, a search box,
 * action buttons and the parameter grid. The grid shows ParameterGridModel through a
 * ParameterGridFilter and edits cells with a ParameterGridDelegate. Tree selections, search input
 * and edits all end in updateParameterTable or setFilterOverview. These refresh the model's
 * changed rows and apply filter conditions built from the selected group, m_overviewMode (0 for
 * groups, 5 for modified, 9 for search), the search box and the program state. After each store
 * the delegate calls redrawChangedRows, so an edit redraws just the rows it changed.
 */
#include "parameters/parametergridpage.h"

#include "parameters/parametergriddelegate.h"
#include "parameters/parametergridfilter.h"
#include "parameters/parametergridmodel.h"
#include "parameters/parametertreemodel.h"
#include "comm/program.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "platform/promptservice.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace kln2 {

namespace {

// The tree's "Modified" node index. Selecting that node switches the page to overview mode 5.
constexpr int kModifiedGroup = ParameterTreeModel::kModifiedStateIndex;

// The hourglass while the grid is refilled.
class WaitCursor {
public:
    // The override cursor stays for the lifetime of the object, so every return path of a refill
    // restores it. Copying is deleted so that one set is matched by exactly one restore.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

}  // namespace

ParameterGridPage::ParameterGridPage(Program &program, QWidget *parent)
    : QWidget(parent),
      m_program(program),
      m_model(new ParameterGridModel(program.state(), this)),
      m_filter(new ParameterGridFilter(this)),
      m_treeModel(new ParameterTreeModel(program.state(), this)),
      m_delegate(new ParameterGridDelegate(program.state(), [this] { redrawChangedRows(); }, this)) {
    setObjectName(QStringLiteral("ParametersPage"));
    // The proxy's source must be set before m_grid takes the proxy as its model below.
    m_filter->setSourceModel(m_model);

    auto *splitter = new QSplitter(Qt::Horizontal, this);

    m_tree = new QTreeView(splitter);
    m_tree->setObjectName(QStringLiteral("ParameterGroupTree"));
    m_tree->setModel(m_treeModel);
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setMinimumWidth(220);

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);

    auto *bar = new QHBoxLayout;
    m_caption = new QLabel(QStringLiteral("KLN2 Parameters"), right);
    m_caption->setObjectName(QStringLiteral("GroupName"));
    QFont captionFont = m_caption->font();
    captionFont.setBold(true);
    m_caption->setFont(captionFont);
    bar->addWidget(m_caption);
    bar->addStretch(1);

    auto *searchLabel = new QLabel(QStringLiteral("Search:"), right);
    m_searchEdit = new QLineEdit(right);
    m_searchEdit->setObjectName(QStringLiteral("SearchEdit"));
    m_searchEdit->setClearButtonEnabled(false);
    m_searchEdit->setMinimumWidth(220);
    // "#" and "_" are the filter's wildcards: the box never takes them.
    m_searchEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^#_]*")), m_searchEdit));
    searchLabel->setBuddy(m_searchEdit);
    m_searchDelete = new QToolButton(right);
    m_searchDelete->setObjectName(QStringLiteral("btnSearchDelete"));
    m_searchDelete->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    m_searchDelete->setToolTip(QStringLiteral("Clear the search"));
    bar->addWidget(searchLabel);
    bar->addWidget(m_searchEdit);
    bar->addWidget(m_searchDelete);
    bar->addSpacing(12);

    // Printing and the report preview come with the parameter report.
    m_printButton = new QPushButton(QStringLiteral("&Print"), right);
    m_printButton->setEnabled(false);
    m_previewButton = new QPushButton(QStringLiteral("P&review"), right);
    m_previewButton->setEnabled(false);
    m_editButton = new QPushButton(QStringLiteral("&Edit"), right);
    m_editButton->setObjectName(QStringLiteral("Edit_Parameter"));
    bar->addWidget(m_printButton);
    bar->addWidget(m_previewButton);
    bar->addWidget(m_editButton);
    rightLayout->addLayout(bar);

    m_grid = new QTableView(right);
    m_grid->setObjectName(QStringLiteral("Parameter"));
    m_grid->setModel(m_filter);
    m_grid->setItemDelegate(m_delegate);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts only from keys. A double click goes through onCellDoubleClicked instead, so
    // it can use the group editor or refuse read-only parameters first.
    m_grid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_grid->setAlternatingRowColors(true);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    QHeaderView *header = m_grid->horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The hidden columns still exist in the model. The filter reads them through the model, not
    // through the view.
    for (int c = 0; c < ParameterGridModel::ColumnCount; ++c)
        m_grid->setColumnHidden(c, !ParameterGridModel::isShownColumn(ParameterGridModel::Column(c)));
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The columns keep their widths; the last one shown takes what the window has left.
    header->setStretchLastSection(true);
    m_grid->setColumnWidth(ParameterGridModel::ParameterNumber, 60);
    m_grid->setColumnWidth(ParameterGridModel::Title, 320);
    m_grid->setColumnWidth(ParameterGridModel::WORKVALUE, 140);
    m_grid->setColumnWidth(ParameterGridModel::DriveSetting, 140);
    m_grid->setColumnWidth(ParameterGridModel::Description, 220);
    m_grid->setColumnWidth(ParameterGridModel::Description2, 220);
    m_grid->setColumnWidth(ParameterGridModel::DEFAULTSETTING, 120);
    // This starts the page in the program-memory view, with the drive columns hidden and the
    // conversion columns hidden.
    setDriveColumnsVisible(false);
    rightLayout->addWidget(m_grid, 1);

    splitter->addWidget(m_tree);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 900});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(splitter);

    // A keyboard or programmatic change of the tree's current node refilters the grid. A click on
    // the node that is already current is handled by onGroupNodeClicked.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { onGroupNodeChanged(current); });
    connect(m_tree, &QTreeView::clicked, this, &ParameterGridPage::onGroupNodeClicked);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { onCurrentRowChanged(current); });
    connect(m_grid, &QTableView::doubleClicked, this, &ParameterGridPage::onCellDoubleClicked);
    connect(m_editButton, &QPushButton::clicked, this, &ParameterGridPage::editSelectedParameter);
    connect(m_searchEdit, &QLineEdit::textChanged, this, &ParameterGridPage::onSearchTextChanged);
    connect(m_searchEdit, &QLineEdit::editingFinished, this, &ParameterGridPage::onSearchEditFinished);
    connect(m_searchDelete, &QToolButton::clicked, this, &ParameterGridPage::clearSearch);
    // The page filters the search box's mouse presses and the grid's keys, in eventFilter.
    m_searchEdit->installEventFilter(this);
    m_grid->installEventFilter(this);
}

ParameterGridPage::~ParameterGridPage() = default;

bool ParameterGridPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_searchEdit && event->type() == QEvent::MouseButtonPress) {
        // The press is not consumed, so the click still reaches the line edit after the grid has
        // switched to the search view.
        enterSearchView();
    } else if (watched == m_grid && event->type() == QEvent::KeyPress) {
        // F2 and Enter edit the program value of the focused row, whichever cell has the focus.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter) {
            const QModelIndex current = m_grid->currentIndex();
            if (current.isValid()) {
                // The key always edits the program-value cell of the current row, even when
                // another column holds the focus. The key is consumed, so the view's own key
                // handling does not also act on it.
                const QModelIndex cell = current.siblingAtColumn(ParameterGridModel::WORKVALUE);
                m_grid->setCurrentIndex(cell);
                m_grid->edit(cell);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

int ParameterGridPage::selectedStateIndex() const {
    const int state = ParameterTreeModel::stateIndexOf(m_tree->currentIndex());
    // Without a current tree node, stateIndexOf gives a negative value, and 0 then lists every
    // group.
    return state < 0 ? 0 : state;
}

void ParameterGridPage::selectTreeNode(int absoluteIndex) {
    const QModelIndex node = m_treeModel->node(absoluteIndex);
    if (node.isValid())
        m_tree->setCurrentIndex(node);
}

int ParameterGridPage::slotAtViewRow(int viewRow) const {
    // View rows are proxy rows. Mapping through the filter gives the model row, and 0 is returned
    // for a row the proxy does not have.
    const QModelIndex source = m_filter->mapToSource(m_filter->index(viewRow, 0));
    return source.isValid() ? m_model->slotOfRow(source.row()) : 0;
}

void ParameterGridPage::tablesRebuilt() {
    // The rows are rebuilt with group 0 and mode 0 before the tree is initialised. Selecting node
    // 1 then triggers onGroupNodeChanged, which refilters by that node.
    updateParameterTable(0, 1, true, 0);
    clearDriveSettingOverview();
    initializeParameterTree();
    // 0 makes editSelectedParameter ask for a selection until a grid row is chosen again.
    m_selectedParameterIndex = 0;
}

void ParameterGridPage::updateParameterTable(int group, int enabled, bool rebuild, int mode) {
    if (enabled <= 0)
        return;
    // The box is cleared before the wait cursor is set and before the filter conditions are built.
    // This way a non-search view never carries a stale search.
    forgetSearchOutsideSearchView(mode);
    WaitCursor wait;
    // Model rows are refreshed before the conditions change, so the filter judges the updated
    // texts. If the conditions are unchanged, only the rows whose dataChanged was emitted are
    // filtered again.
    m_model->update(rebuild);
    const ProgramState &s = m_program.state();
    m_filter->setConditions(
        ParameterGridFilter::forUpdate(group, mode, m_searchEdit->text(), s.factoryAccess, s.selectedControlMode));
    emit viewChanged();
}

// Unlike updateParameterTable, this changes only the filter conditions. No row texts are refreshed
// here.
void ParameterGridPage::setFilterOverview(int mode) {
    forgetSearchOutsideSearchView(mode);
    const ProgramState &s = m_program.state();
    m_filter->setConditions(
        ParameterGridFilter::forOverview(mode, m_searchEdit->text(), s.factoryAccess, s.selectedControlMode));
    emit viewChanged();
}

void ParameterGridPage::redrawChangedRows() {
    // The current group and overview mode are passed through, so the conditions stay equal and
    // setConditions leaves the shown rows in place.
    updateParameterTable(selectedStateIndex(), 1, false, m_overviewMode);
}

void ParameterGridPage::initializeParameterTree() {
    m_treeModel->initialize();
    selectTreeNode(1);
    m_tree->expand(m_treeModel->rootNode());
}

void ParameterGridPage::setDriveColumnsVisible(bool visible) {
    m_grid->setColumnHidden(ParameterGridModel::DriveSetting, !visible);
    m_grid->setColumnHidden(ParameterGridModel::Description2, !visible);
    // The conversion columns stay hidden whichever way the drive columns are switched.
    for (int c : {ParameterGridModel::ConversionParameterNumber, ParameterGridModel::ConversionSetting,
                  ParameterGridModel::ConversionSettingDescription})
        m_grid->setColumnHidden(c, true);
    emit viewChanged();
}

void ParameterGridPage::forgetSearchOutsideSearchView(int mode) {
    // Only the search view filters by the box: any other view leaves it empty, so that the box
    // never shows a search that is not applied.
    if (mode == 9 || m_searchEdit->text().isEmpty())
        return;
    // The blocker keeps clear() from emitting textChanged. Without it, onSearchTextChanged would
    // switch the page back to search view 9 in the middle of leaving it.
    const QSignalBlocker quiet(m_searchEdit);
    m_searchEdit->clear();
}

bool ParameterGridPage::showsProgramMemory() const {
    // The page counts as program memory only in group mode with the drive column hidden.
    return m_overviewMode == 0 && m_grid->isColumnHidden(ParameterGridModel::DriveSetting);
}

void ParameterGridPage::clearDriveSettingOverview() {
    m_overviewMode = 0;
    setDriveColumnsVisible(false);
}

void ParameterGridPage::showDriveSettingOverview() { setDriveColumnsVisible(true); }

void ParameterGridPage::showProgramMemory() {
    m_overviewMode = 0;
    clearDriveSettingOverview();
    // The filter is set to mode 0 for the current group before node 1 is selected. Selecting node
    // 1 may then refilter again through onGroupNodeChanged.
    updateParameterTable(selectedStateIndex(), 1, false, 0);
    selectTreeNode(1);
    m_tree->expand(m_treeModel->rootNode());
    // Reapplies the filter for the current node even when selecting node 1 did not change the
    // current index and so emitted no currentChanged.
    onGroupNodeClicked();
    emit parameterScreenRequested();
}

void ParameterGridPage::onGroupNodeChanged(const QModelIndex &node) {
    // With nodes present, an invalid index means the selection was cleared, and that case is
    // ignored. An empty tree still goes on to stateIndexOf.
    if (m_treeModel->nodeCount() > 0 && !node.isValid())
        return;
    const int state = ParameterTreeModel::stateIndexOf(node);
    // Nothing is refiltered before the program has started. The Edit button is also only
    // re-enabled after that point.
    if (state == -1 || !m_program.state().programStarted)
        return;
    m_editButton->setEnabled(true);
    m_overviewMode = state == kModifiedGroup ? 5 : 0;
    updateParameterTable(state, 1, false, m_overviewMode);
}

void ParameterGridPage::onGroupNodeClicked() {
    const QModelIndex node = m_tree->currentIndex();
    if (m_treeModel->nodeCount() > 0 && !node.isValid())
        return;
    const int state = ParameterTreeModel::stateIndexOf(node);
    if (state == -1)
        return;
    // Unlike onGroupNodeChanged, this does not check programStarted and leaves the Edit button's
    // state as it is.
    m_overviewMode = state == kModifiedGroup ? 5 : 0;
    updateParameterTable(state, 1, false, m_overviewMode);
}

void ParameterGridPage::showModifiedParameters() {
    const int count = m_treeModel->nodeCount();
    if (count > 0) {
        const QModelIndex last = m_treeModel->node(count - 1);
        // setCurrentIndex emits no currentChanged when the node is already current, so the handler
        // is called directly in that case.
        if (m_tree->currentIndex() == last)
            onGroupNodeChanged(last);
        else
            m_tree->setCurrentIndex(last);  // runs onGroupNodeChanged
    }
    m_overviewMode = 5;
    // The modified filter is applied even when the tree has no nodes to select.
    updateParameterTable(kModifiedGroup, 1, false, 5);
    emit parameterScreenRequested();
}

void ParameterGridPage::onCurrentRowChanged(const QModelIndex &current) {
    const int slot = current.isValid() ? slotAtViewRow(current.row()) : 0;
    // -1 marks a view with no valid current row. editSelectedParameter treats it the same as 0.
    m_selectedParameterIndex = slot > 0 ? slot : -1;
}

void ParameterGridPage::onCellDoubleClicked(const QModelIndex &index) {
    const int slot = index.isValid() ? slotAtViewRow(index.row()) : 0;
    if (slot <= 0)
        return;
    editSlot(slot, index.siblingAtColumn(ParameterGridModel::WORKVALUE));
}

void ParameterGridPage::editSelectedParameter() {
    const int slot = m_selectedParameterIndex;
    if (slot <= 0) {
        showInformation(QStringLiteral("Please select parameter from overview."));
        return;
    }
    const int row = m_model->rowOfSlot(slot);
    // rowOfSlot returns -1 for an unlisted slot, and a row hidden by the filter maps to no proxy
    // row. In either case the cell is invalid, and editSlot then opens no inline editor.
    const QModelIndex cell = m_filter->mapFromSource(m_model->index(row, ParameterGridModel::WORKVALUE));
    editSlot(slot, cell);
}

void ParameterGridPage::editSlot(int slot, const QModelIndex &cell) {
    // The checks run in order: access, then record, then monitor-only. Each refusal shows its
    // message and opens no editor.
    if (!parameterAccessAllowed(slot)) {
        showInformation(QStringLiteral("The selected parameter requires factory access."));
        return;
    }
    const ParameterRecord *rec = parameterRecord(slot);
    if (rec == nullptr)
        return;
    if (rec->monitorOnly) {
        showInformation(QStringLiteral("The selected parameter is read-only and cannot be modified."));
        return;
    }
    if (m_groupEditor) {
        // When a group editor is set, it replaces inline editing. The redraw that follows picks up
        // the rows its stores marked.
        m_groupEditor(slot);
        redrawChangedRows();
    } else if (cell.isValid()) {
        m_grid->setCurrentIndex(cell);
        m_grid->edit(cell);
    }
}

void ParameterGridPage::enterSearchView() {
    m_overviewMode = 9;
    setFilterOverview(9);
}

void ParameterGridPage::onSearchTextChanged() {
    // Any change of the box, including clear(), switches the page to the search view. An empty
    // search there lists every accessible displayed parameter.
    m_overviewMode = 9;
    setFilterOverview(9);
}

// The refill uses the current mode. If the mode is no longer 9, updateParameterTable clears the
// box first.
void ParameterGridPage::onSearchEditFinished() { updateParameterTable(selectedStateIndex(), 1, false, m_overviewMode); }

void ParameterGridPage::clearSearch() { m_searchEdit->clear(); }

void ParameterGridPage::openSearch() {
    // The page continues only when a search window callback is set and returns true.
    if (!m_searchWindow || !m_searchWindow())
        return;
    // setText emits textChanged, so onSearchTextChanged has already applied mode 9 before the
    // explicit call below.
    m_searchEdit->setText(m_program.state().searchText);
    setFilterOverview(9);
    m_overviewMode = 9;
    emit parameterScreenRequested();
}

void ParameterGridPage::restoreFactoryDefaults() {
    if (ask(PromptKind::Confirmation, QStringLiteral("Restore program parameters to factory default values, are you sure?"),
            pbYes | pbNo) != pbYes)
        return;
    ProgramState &s = m_program.state();
    // Every modified mark is cleared before the tables are rebuilt from their defaults.
    s.projectModified.fill(false);
    rebuildParameterTables(kRebuild);
    // The download question is asked only while communication is online. The write also needs its
    // callback to be set.
    if (s.commOnline &&
        ask(PromptKind::Confirmation, QStringLiteral("Would you like to download default parameters to the KLN2?"),
            pbYes | pbNo) == pbYes &&
        m_writeToDrive)
        m_writeToDrive();
}

}  // namespace kln2
