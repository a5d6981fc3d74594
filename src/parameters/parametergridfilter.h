#pragma once

#include <QRegularExpression>
#include <QSortFilterProxyModel>

namespace kln2 {

// Which rows of the parameter grid are shown. The conditions work on the hidden texts of each
// row (ParameterGridModel), so changing the filter never rebuilds a row.
class ParameterGridFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    // The group that stands for "Modified" in the group tree.
    static constexpr int kModifiedGroup = 29999;

    struct Conditions {
        enum Kind { Groups, Modified, Search };
        Kind kind = Groups;
        int group = 0;           // Groups: the tree node's group (0 or less, or "Modified": all)
        QString search;          // Search: the text; "#" stands for any text, "_" for one character
        bool factoryAccess = false;
        int controlMode = 0;     // the setting column in use, 0..4

        bool operator==(const Conditions &) const = default;
    };

    explicit ParameterGridFilter(QObject *parent = nullptr);

    // The filter of the grid refill: the access range of the setting column in use, then mode 9
    // or 5 as the overview filter, any other mode the group.
    static Conditions forUpdate(int group, int mode, const QString &searchText, bool factoryAccess, int controlMode);
    // The overview filters: mode 5 lists every modified parameter, advanced ones included; mode 9
    // the accessible parameters whose search text contains the search (all when it is empty).
    static Conditions forOverview(int mode, const QString &searchText, bool factoryAccess, int controlMode);

    // Re-filters only when the conditions differ from the ones in force, so that an unchanged
    // filter leaves the shown rows alone.
    void setConditions(const Conditions &conditions);
    const Conditions &conditions() const { return m_conditions; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool accessAllowed(int sourceRow) const;
    QString text(int sourceRow, int column) const;

    Conditions m_conditions;
    QRegularExpression m_pattern;
};

}  // namespace kln2
