#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;
class QToolButton;
class QTreeView;

namespace kln2 {

class ParameterGridDelegate;
class ParameterGridFilter;
class ParameterGridModel;
class ParameterTreeModel;
class Program;

// The "Parameters" page of the main window: the tree of parameter groups on the left, the grid
// of parameters on the right with the search box and the page's buttons above it. The grid
// shows the program memory, the starter's values after a comparison and the defaults, marks
// changed values, and filters by group, by "Modified" or by a search text. A program value is
// edited in its cell, or in the parameter editor when the main window provides one.
class ParameterGridPage : public QWidget {
    Q_OBJECT
public:
    explicit ParameterGridPage(Program &program, QWidget *parent = nullptr);
    ~ParameterGridPage() override;

    // What the main window lends the page; an empty function means the window does not exist yet.
    // The parameter editor for one slot, shown modally.
    void setGroupEditor(std::function<void(int slot)> editor) { m_groupEditor = std::move(editor); }
    // The search window; true when a search was started (the text is then in searchText).
    void setSearchWindow(std::function<bool()> window) { m_searchWindow = std::move(window); }
    // Writes the program memory to the starter (after Restore, when online).
    void setWriteToDrive(std::function<void()> write) { m_writeToDrive = std::move(write); }

    ParameterGridModel *gridModel() const { return m_model; }
    ParameterGridFilter *gridFilter() const { return m_filter; }
    ParameterTreeModel *treeModel() const { return m_treeModel; }
    QTableView *parameterGrid() const { return m_grid; }
    QTreeView *parameterGroupTree() const { return m_tree; }
    QLineEdit *searchEdit() const { return m_searchEdit; }
    QToolButton *clearSearchButton() const { return m_searchDelete; }
    QPushButton *editParameterButton() const { return m_editButton; }
    QPushButton *printButton() const { return m_printButton; }
    QPushButton *previewButton() const { return m_previewButton; }

    // The state index of the selected tree node; 0 (all groups) when none is selected.
    int selectedStateIndex() const;
    // Selects the tree node with that absolute index (0 the root).
    void selectTreeNode(int absoluteIndex);

    // The model slot of a grid row as the view shows it; 0 when there is no such row.
    int slotAtViewRow(int viewRow) const;

    // The grid shows the program memory alone: no starter columns, no modified, search or
    // comparison view.
    bool showsProgramMemory() const;

    // What the grid and its report show: 0 program memory (one group or all), 2 comparison with
    // the starter, 5 modified parameters, 9 search result.
    int overviewMode() const { return m_overviewMode; }
    void setOverviewMode(int mode) { m_overviewMode = quint8(mode); }
    // Slot of the focused grid row; -1 when none.
    int selectedParameterIndex() const { return m_selectedParameterIndex; }
    void setSelectedParameterIndex(int slot) { m_selectedParameterIndex = slot; }

signals:
    // A command wants the parameter page in front.
    void parameterScreenRequested();
    // What the grid shows (its view, its columns) may have changed.
    void viewChanged();

public slots:
    // What a table rebuild asks of the page: every row made again, the drive columns hidden,
    // the tree built again, no parameter selected.
    void tablesRebuilt();

    void updateParameterTable(int group, int enabled, bool rebuild, int mode);
    void setFilterOverview(int mode);
    void initializeParameterTree();
    void clearDriveSettingOverview();
    void showDriveSettingOverview();

    void showProgramMemory();
    void showModifiedParameters();
    void openSearch();
    void restoreFactoryDefaults();
    void editSelectedParameter();

    void onGroupNodeChanged(const QModelIndex &node);
    void onGroupNodeClicked();
    void onCurrentRowChanged(const QModelIndex &current);
    void onCellDoubleClicked(const QModelIndex &index);

    void enterSearchView();
    void onSearchTextChanged();
    void onSearchEditFinished();
    void clearSearch();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void editSlot(int slot, const QModelIndex &cell);
    void redrawChangedRows();
    void setDriveColumnsVisible(bool visible);
    void forgetSearchOutsideSearchView(int mode);

    Program &m_program;
    ParameterGridModel *m_model;
    ParameterGridFilter *m_filter;
    ParameterTreeModel *m_treeModel;
    ParameterGridDelegate *m_delegate;

    QTreeView *m_tree;
    QTableView *m_grid;
    QLabel *m_caption;
    QLineEdit *m_searchEdit;
    QToolButton *m_searchDelete;
    QPushButton *m_printButton;
    QPushButton *m_previewButton;
    QPushButton *m_editButton;

    std::function<void(int)> m_groupEditor;
    std::function<bool()> m_searchWindow;
    std::function<void()> m_writeToDrive;
    quint8 m_overviewMode = 0;
    qint32 m_selectedParameterIndex = -1;
};

}  // namespace kln2
