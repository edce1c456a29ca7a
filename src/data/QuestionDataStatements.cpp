#include "data/QuestionDataStatements.h"

#include <QList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace QuestionDataStatements {

namespace {

const QString Columns = u"q.F_Title, q.F_User, q.F_TypeId, q.F_URL, q.F_Date, q.F_QuestionID, "_s;
const QString TypeNameColumn =
    u"(SELECT t.F_QTypeName FROM T_QuestionType t WHERE t.F_QTypeID = q.F_TypeId) AS F_TypeName"_s;
const QString Order = u" ORDER BY F_Date DESC, F_Id DESC"_s;

QString Where(TFilter filter, const QString &condition = {})
{
    QString where;
    switch (filter) {
    case TFilter::User:
        where = u"F_User = :user"_s;
        break;
    case TFilter::Type:
        where = u"F_TypeId = :typeId"_s;
        break;
    case TFilter::All:
        break;
    }
    if (!condition.isEmpty())
        where += (where.isEmpty() ? u""_s : u" AND "_s) + condition;
    return where.isEmpty() ? where : u" WHERE "_s + where;
}

// The listing's key in the count table and among the page anchors.
QString Key(TFilter filter)
{
    switch (filter) {
    case TFilter::User:
        return u"'u' || quote(:user)"_s;
    case TFilter::Type:
        return u"'t' || quote(:typeId)"_s;
    case TFilter::All:
        break;
    }
    return u"'*'"_s;
}

// The listing's columns of the rows whose F_Id the statement selects, in the listing's order.
QString Rows(TFilter filter, const QString &ids)
{
    const QString typeName =
        filter == TFilter::Type ? u":typeName AS F_TypeName"_s : TypeNameColumn;
    return u"SELECT "_s + Columns + typeName + u" FROM T_LocalQuestion q WHERE q.F_Id IN ("_s
           + ids + u")"_s + Order;
}

const QString Limit = u" LIMIT "_s + QString::number(PageSize);

} // namespace

QString Count(TFilter filter)
{
    return u"SELECT count(*) AS NowDataCount FROM T_LocalQuestion"_s + Where(filter);
}

QString CountFromTable(TFilter filter)
{
    return u"SELECT ifnull((SELECT F_Count FROM T_LocalQuestionCount WHERE F_Key = "_s
           + Key(filter) + u"), 0) AS NowDataCount"_s;
}

// The rows to skip are found in the covering index alone; only the page's own rows are read.
QString Page(TFilter filter)
{
    return Rows(filter, u"SELECT F_Id FROM T_LocalQuestion"_s + Where(filter) + Order + Limit
                            + u" OFFSET :skip"_s);
}

// The nearest page anchor at or before the page, or the listing's first row when none is: an
// anchor further down the listing has a smaller F_Date and F_Id, so the first in ascending order
// is the nearest. From there the index is walked as for Page; the rows without a date, last in
// the listing's order and never an anchor, are merged in after the dated ones.
QString PageFromAnchor(TFilter filter)
{
    const QString anchor =
        u"WITH a AS MATERIALIZED (SELECT * FROM (SELECT F_Date AS d, F_Id AS i, F_Position AS p "
        u"FROM T_LocalQuestionPage WHERE F_Key = "_s
        + Key(filter)
        + u" AND F_Position <= :skip ORDER BY F_Date, F_Id LIMIT 1) "
          u"UNION ALL SELECT * FROM (SELECT F_Date, F_Id, 0 FROM T_LocalQuestion"_s
        + Where(filter) + Order + u" LIMIT 1) ORDER BY p DESC LIMIT 1) "_s;
    return anchor
           + Rows(filter, u"SELECT F_Id FROM (SELECT F_Id, F_Date FROM T_LocalQuestion"_s
                              + Where(filter, u"(F_Date, F_Id) <= (SELECT d, i FROM a)"_s)
                              + u" UNION ALL SELECT F_Id, F_Date FROM T_LocalQuestion"_s
                              + Where(filter, u"F_Date IS NULL"_s) + u" ORDER BY 2 DESC, 1 DESC"_s
                              + Limit + u" OFFSET :skip - ifnull((SELECT p FROM a), 0))"_s);
}

qint64 Skip(int pageIndex)
{
    return (std::max(pageIndex, 1) - qint64(1)) * PageSize;
}

QString FindByScan()
{
    return u"SELECT "_s + Columns + TypeNameColumn
           + u" FROM T_LocalQuestion q WHERE q.F_Title LIKE :pattern ESCAPE '\\' ORDER BY q.F_Id"_s;
}

// The trigram phrase finds every title that contains the keyword, folding case more widely than
// LIKE does; the LIKE then keeps exactly the rows the scan would find.
QString FindByTitleIndex()
{
    return u"SELECT "_s + Columns + TypeNameColumn
           + u" FROM T_LocalQuestion q WHERE q.F_Id IN (SELECT rowid FROM T_LocalQuestionTitle "
             u"WHERE T_LocalQuestionTitle MATCH :phrase) AND q.F_Title LIKE :pattern ESCAPE '\\' ORDER BY q.F_Id"_s;
}

QString TitlePattern(const QString &keyword)
{
    QString escaped;
    escaped.reserve(keyword.size() + 8);
    for (const QChar c : keyword) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

QString TitlePhrase(const QString &keyword)
{
    QString phrase = keyword;
    phrase.replace(u'"', u"\"\""_s);
    return u'"' + phrase + u'"';
}

bool TitleIndexServes(const QString &keyword)
{
    return keyword.toUcs4().size() >= 3;
}

QString LoadTypes()
{
    return u"SELECT F_QTypeID, F_QTypeName FROM T_QuestionType ORDER BY F_QTypeID"_s;
}

QString TypeIdToName()
{
    return u"SELECT F_QTypeName FROM T_QuestionType WHERE F_QTypeID = :id LIMIT 1"_s;
}

QString TypeNameToId()
{
    return u"SELECT F_QTypeID FROM T_QuestionType WHERE F_QTypeName = :name ORDER BY F_QTypeID LIMIT 1"_s;
}

QString Insert()
{
    return u"Insert into T_LocalQuestion(F_Title,F_TypeId,F_URL,F_User,F_Date,F_IsPost,F_QuestionID) "
           u"values(:a,:b,:c,:d,:e,:f,:g)"_s;
}

QString UpdateState()
{
    return u"UPDATE T_LocalQuestion SET F_URL = :url, F_QuestionID = :questionId, F_IsPost = 1 WHERE F_Id = :localId"_s;
}

QStringList Probes()
{
    return {u"SELECT F_Id, F_Title, F_TypeId, F_URL, F_User, F_Date, F_IsPost, F_QuestionID "
            u"FROM T_LocalQuestion LIMIT 0"_s,
            u"SELECT F_QTypeID, F_QTypeName FROM T_QuestionType LIMIT 0"_s};
}

} // namespace QuestionDataStatements
