/*
 * Decides which rows of the parameter grid the view shows, reading only the texts
 * ParameterGridModel keeps for each row. The page builds a Conditions value with forUpdate or
 * forOverview and passes it to setConditions. setConditions turns the search into a
 * case-insensitive wildcard pattern and re-runs filterAcceptsRow over every source row, but only
 * when the conditions have changed. Each kind of condition checks some of the row's display flag,
 * access level, modified flag, search text and tree group.
 */
#include "parameters/parametergridfilter.h"

#include "parameters/parametergridmodel.h"

namespace kln2 {

namespace {

// "#" any text, "_" one character, everything else literally; letter case ignored.
QRegularExpression likePattern(const QString &pattern) {
    // The \A and \z anchors make the pattern match the whole text. setConditions wraps the search
    // in "#", so the search can still match anywhere: "amp" becomes \A.*amp.*\z.
    QString rx = QStringLiteral("\\A");
    for (const QChar ch : pattern) {
        if (ch == QLatin1Char('#'))
            rx += QStringLiteral(".*");
        else if (ch == QLatin1Char('_'))
            rx += QLatin1Char('.');
        else
            rx += QRegularExpression::escape(QString(ch));
    }
    rx += QStringLiteral("\\z");
    return QRegularExpression(rx, QRegularExpression::CaseInsensitiveOption |
                                      QRegularExpression::DotMatchesEverythingOption);
}

}  // namespace

ParameterGridFilter::ParameterGridFilter(QObject *parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
}

ParameterGridFilter::Conditions ParameterGridFilter::forUpdate(int group, int mode, const QString &searchText,
                                                               bool factoryAccess, int controlMode) {
    // Both overview modes ignore the group, so a refill made in the search or modified view keeps
    // that view's filter.
    if (mode == 9 || mode == 5)
        return forOverview(mode, searchText, factoryAccess, controlMode);
    Conditions c;
    c.kind = Conditions::Groups;
    // "Modified" is a group of its own only in the modified view; a comparison or a refill made
    // while it is selected lists every group.
    c.group = group == kModifiedGroup ? 0 : qMax(group, 0);
    c.factoryAccess = factoryAccess;
    c.controlMode = controlMode;
    return c;
}

ParameterGridFilter::Conditions ParameterGridFilter::forOverview(int mode, const QString &searchText,
                                                                 bool factoryAccess, int controlMode) {
    Conditions c;
    c.kind = mode == 5 ? Conditions::Modified : Conditions::Search;
    c.search = mode == 9 ? searchText : QString();
    c.factoryAccess = factoryAccess;
    c.controlMode = controlMode;
    return c;
}

void ParameterGridFilter::setConditions(const Conditions &conditions) {
    // The default operator== compares every field, the search text included, so a changed search
    // with the same kind still re-filters.
    if (conditions == m_conditions)
        return;
    m_conditions = conditions;
    // The pattern is rebuilt even for kinds that never use it. An empty search gives "##", which
    // matches any text.
    m_pattern = likePattern(QLatin1Char('#') + conditions.search + QLatin1Char('#'));
    invalidateRowsFilter();
}

QString ParameterGridFilter::text(int sourceRow, int column) const {
    const auto *grid = qobject_cast<const ParameterGridModel *>(sourceModel());
    // A source model of any other type yields empty texts, and no condition accepts an empty
    // display flag or access level.
    return grid ? grid->cell(sourceRow, ParameterGridModel::Column(column)) : QString();
}

bool ParameterGridFilter::accessAllowed(int sourceRow) const {
    // Ordinary parameters carry "4", advanced ones "F": the range "1".."E" leaves the advanced
    // ones out unless factory access is on.
    const int column = ParameterGridModel::CTRLMODE0 + qBound(0, m_conditions.controlMode, 4);
    const QString level = text(sourceRow, column);
    const QString highest = m_conditions.factoryAccess ? QStringLiteral("F") : QStringLiteral("E");
    // This is a string comparison. With factory access off, "F" is greater than "E", so an
    // advanced row is hidden. "4" lies in range either way.
    return level >= QStringLiteral("1") && level <= highest;
}

bool ParameterGridFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    switch (m_conditions.kind) {
    case Conditions::Modified:
        // There is no access check in this view, so advanced parameters appear as soon as their
        // program value differs from the default.
        return text(sourceRow, ParameterGridModel::PRMDISPLAYFLAG).toInt() > 0 &&
               text(sourceRow, ParameterGridModel::MODIFIED_FLAG_PRM_DEF) == QStringLiteral("1");
    case Conditions::Search:
        if (text(sourceRow, ParameterGridModel::PRMDISPLAYFLAG).toInt() <= 0 || !accessAllowed(sourceRow))
            return false;
        return m_conditions.search.isEmpty() ||
               m_pattern.match(text(sourceRow, ParameterGridModel::PRMSEARCH)).hasMatch();
    case Conditions::Groups:
        if (!accessAllowed(sourceRow))
            return false;
        // The group is compared as text against the row's TreeGroupIndex, which fillRow writes
        // with QString::number.
        return m_conditions.group <= 0 ||
               text(sourceRow, ParameterGridModel::TreeGroupIndex) == QString::number(m_conditions.group);
    }
    return true;
}

}  // namespace kln2
