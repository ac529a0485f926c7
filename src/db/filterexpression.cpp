/*
 * Parses a small filter language into a tree of Node and evaluates that tree against each row
 * through the Row interface. The language has column comparisons with =, <>, <, <=, >, >= against
 * a number or a single-quoted literal, joined by and/or, with parentheses. Parser reads one token
 * ahead and builds Or and And lists by recursive descent, with and binding tighter than or,
 * lifting nested lists of the same kind into their parent. Each or list is then scanned for runs
 * of equality tests on one column, which become hash-set nodes. Columns are resolved at parse
 * time, so the tree holds column indices and whether each is numeric.
 */
#include "filterexpression.h"

#include "errors.h"

#include <QHash>
#include <unordered_set>
#include <vector>

namespace {

enum class Op { Eq, Ne, Lt, Le, Gt, Ge };

template <typename T> bool compare(Op op, const T &a, const T &b)
{
    switch (op) {
    case Op::Eq: return a == b;
    case Op::Ne: return a != b;
    case Op::Lt: return a < b;
    case Op::Le: return a <= b;
    case Op::Gt: return a > b;
    case Op::Ge: return a >= b;
    }
    return false;
}

bool compareOrder(Op op, int order)
{
    // Turns a three-way result (negative, zero, positive) into the operator's answer by comparing
    // it with 0; e.g. Lt with order -3 is true, Ge with 0 is true.
    return compare(op, order, 0);
}

// 0.0 and -0.0 are one key of a set.
double setKey(double v)
{
    // Both insertion and look-up pass through here, so the stored key and the probed key always
    // agree.
    return v == 0 ? 0.0 : v;
}

struct Token {
    enum Kind { End, Ident, Number, Quoted, Operator, Open, Close, And, Or } kind = End;
    QString text;  // identifier, literal text or operator spelling
    double number = 0;
    // For End, pos points just past the text, so messages about something missing name where the
    // input ran out.
    int pos = 0;  // 1-based character position, for the messages
};

}  // namespace

struct FilterExpression::Node {
    // The kind decides which fields matter: Or and And use kids, Cmp uses column, op and literal,
    // the set kinds use column and their set.
    enum Kind { Or, And, Cmp, NumberSet, TextSet } kind = Cmp;
    std::vector<std::unique_ptr<Node>> kids;

    // Cmp: column, operator, literal
    int column = -1;
    bool numericColumn = false;
    Op op = Op::Eq;
    bool quoted = false;
    bool literalIsNumber = false;  // the literal (quoted or not) reads as a number
    double number = 0;
    QString text;

    // Sets: a run of "col=literal" joined with "or" on one column (the
    // duplicates filter writes thousands of them). The text set holds views
    // of textStore's strings, so that a row's text is looked up as a view.
    struct ViewHash {
        size_t operator()(QStringView v) const noexcept { return qHash(v); }
    };
    std::unordered_set<double> numbers;
    std::vector<QString> textStore;
    std::unordered_set<QStringView, ViewHash> texts;
    bool nullMatches = false;  // a text set holding ''

    bool eval(const Row &row) const;
};

bool FilterExpression::Node::eval(const Row &row) const
{
    switch (kind) {
    case Or:
        // Or and And stop at the first kid that settles the answer, in kid order.
        for (const auto &k : kids)
            if (k->eval(row))
                return true;
        return false;
    case And:
        for (const auto &k : kids)
            if (!k->eval(row))
                return false;
        return true;
    // A null cell never matches a number set.
    case NumberSet: return !row.isNull(column) && numbers.count(setKey(row.number(column))) > 0;
    case TextSet: {
        // A null text cell matches a set that holds '', just as a single "= ''" Cmp does below.
        if (row.isNull(column))
            return nullMatches;
        QString scratch;
        return texts.count(row.textView(column, scratch)) > 0;
    }
    case Cmp: break;
    }

    if (numericColumn) {
        // On a numeric column only a literal that reads as a number can match, and it compares as
        // a number: age > '30' equals age > 30, age = 'x' matches nothing, and a null cell matches
        // nothing, not even with <>.
        if (!literalIsNumber || row.isNull(column))
            return false;
        return compare(op, row.number(column), number);
    }
    if (row.isNull(column))  // a NULL text reads as '' for "=" only
        return op == Op::Eq && quoted && text.isEmpty();
    QString scratch;
    const QStringView cell = row.textView(column, scratch);
    if (quoted)
        return compareOrder(op, cell.compare(QStringView(text), Qt::CaseSensitive));
    bool ok = false;
    // An unquoted number on a text column compares with the cell read as a number: code = 7
    // matches '7.0' and '07', and a cell that does not parse, e.g. 'abc', never matches, even with
    // <>.
    const double v = cell.toDouble(&ok);
    return ok && compare(op, v, number);
}

namespace {

class Parser {
public:
    // Keeps references to the text and the resolver, so both must outlive parsing; m_tok always
    // holds the next token not yet consumed, read here first.
    Parser(const QString &text, const FilterExpression::Resolver &resolve)
        : m_s(text), m_resolve(resolve)
    {
        advance();
    }

    using NodePtr = std::unique_ptr<FilterExpression::Node>;

    NodePtr parseAll()
    {
        NodePtr n = parseOr(0);
        // Text left after a complete expression, e.g. the ')' in "a=1)", is an error, not ignored.
        if (m_tok.kind != Token::End)
            fail(m_tok.pos, QStringLiteral("多余的内容“%1”").arg(m_tok.text));
        return n;
    }

private:
    [[noreturn]] void fail(int pos, const QString &what) const
    {
        // pos is a 1-based character position in the original text.
        throw AppError(QStringLiteral("过滤条件有误（第 %1 个字符）：%2").arg(pos).arg(what));
    }

    void advance()
    {
        const int n = int(m_s.size());
        while (m_i < n && m_s[m_i].isSpace())
            ++m_i;
        m_tok = Token();
        m_tok.pos = m_i + 1;
        if (m_i >= n)
            return;
        const QChar c = m_s[m_i];
        if (c.isLetter() || c == u'_') {
            const int start = m_i;
            while (m_i < n && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == u'_'))
                ++m_i;
            m_tok.text = m_s.mid(start, m_i - start);
            // The words and/or, in any case, become keywords, so a column named "or" cannot be
            // referenced.
            if (m_tok.text.compare(u"and", Qt::CaseInsensitive) == 0)
                m_tok.kind = Token::And;
            else if (m_tok.text.compare(u"or", Qt::CaseInsensitive) == 0)
                m_tok.kind = Token::Or;
            else
                m_tok.kind = Token::Ident;
            return;
        }
        // A sign belongs to a number only with a digit right after it: "-5" is one token, "- 5"
        // fails at '-'. A fraction needs a digit after the dot, and there is no exponent: in "1."
        // or "1e5" the number stops at 1 and the next character starts a new token.
        if (c.isDigit() || ((c == u'-' || c == u'+') && m_i + 1 < n && m_s[m_i + 1].isDigit())) {
            const int start = m_i++;
            while (m_i < n && m_s[m_i].isDigit())
                ++m_i;
            if (m_i + 1 < n && m_s[m_i] == u'.' && m_s[m_i + 1].isDigit()) {
                ++m_i;
                while (m_i < n && m_s[m_i].isDigit())
                    ++m_i;
            }
            m_tok.kind = Token::Number;
            m_tok.text = m_s.mid(start, m_i - start);
            bool ok = false;
            m_tok.number = m_tok.text.toDouble(&ok);
            if (!ok)
                fail(m_tok.pos, QStringLiteral("无法识别的数字“%1”").arg(m_tok.text));
            return;
        }
        if (c == u'\'') {
            QString lit;
            ++m_i;
            for (;;) {
                // A quote not closed by the end of input fails at the opening quote's position.
                if (m_i >= n)
                    fail(m_tok.pos, QStringLiteral("引号没有闭合"));
                if (m_s[m_i] == u'\'') {
                    // Inside quotes '' stands for one quote, e.g. 'it''s' reads as it's.
                    if (m_i + 1 < n && m_s[m_i + 1] == u'\'') {
                        lit += u'\'';
                        m_i += 2;
                        continue;
                    }
                    ++m_i;
                    break;
                }
                lit += m_s[m_i++];
            }
            m_tok.kind = Token::Quoted;
            m_tok.text = lit;
            return;
        }
        if (c == u'(' || c == u')') {
            m_tok.kind = c == u'(' ? Token::Open : Token::Close;
            m_tok.text = QString(c);
            ++m_i;
            return;
        }
        if (c == u'=' || c == u'<' || c == u'>') {
            QString op(c);
            ++m_i;
            // After '<' either '=' or '>' joins it, after '>' only '=', after '=' nothing: "==" is
            // '=' followed by a stray operator that parsePrimary rejects, and '!' fails as an
            // unknown character.
            if (m_i < n && (m_s[m_i] == u'=' || (c == u'<' && m_s[m_i] == u'>')) && !(c == u'=')) {
                op += m_s[m_i];
                ++m_i;
            }
            m_tok.kind = Token::Operator;
            m_tok.text = op;
            return;
        }
        fail(m_tok.pos, QStringLiteral("无法识别的字符“%1”").arg(c));
    }

    NodePtr parseOr(int depth)
    {
        auto node = std::make_unique<FilterExpression::Node>();
        node->kind = FilterExpression::Node::Or;
        // depth counts only parentheses, so the limit in parsePrimary bounds recursion; long flat
        // and/or chains are built by these loops instead.
        addFlattened(*node, parseAnd(depth));
        while (m_tok.kind == Token::Or) {
            advance();
            addFlattened(*node, parseAnd(depth));
        }
        // Grouping runs after lifting, so "a=1 or (a=2 or a=3)" groups all three. An inner list
        // already turned into a set is not grouped again: its set node is not a Cmp.
        groupEqualities(*node);
        // A single kid is returned unwrapped, e.g. "a=1 or a=2 or a=3" becomes one NumberSet node.
        if (node->kids.size() == 1)
            return std::move(node->kids.front());
        return node;
    }

    NodePtr parseAnd(int depth)
    {
        auto node = std::make_unique<FilterExpression::Node>();
        node->kind = FilterExpression::Node::And;
        addFlattened(*node, parsePrimary(depth));
        while (m_tok.kind == Token::And) {
            advance();
            addFlattened(*node, parsePrimary(depth));
        }
        if (node->kids.size() == 1)
            return std::move(node->kids.front());
        return node;
    }

    // "a or (b or c)" is one list; so is "a and (b and c)".
    static void addFlattened(FilterExpression::Node &parent, NodePtr kid)
    {
        // A kid of the same kind was itself built this way, so lifting its kids one level leaves
        // no Or directly under Or, nor And under And.
        if (kid->kind == parent.kind) {
            for (auto &k : kid->kids)
                parent.kids.push_back(std::move(k));
        } else {
            parent.kids.push_back(std::move(kid));
        }
    }

    NodePtr parsePrimary(int depth)
    {
        if (m_tok.kind == Token::Open) {
            if (depth >= 100)
                fail(m_tok.pos, QStringLiteral("括号嵌套过深"));
            advance();
            NodePtr inner = parseOr(depth + 1);
            if (m_tok.kind != Token::Close)
                fail(m_tok.pos, QStringLiteral("缺少右括号"));
            advance();
            return inner;
        }
        if (m_tok.kind != Token::Ident)
            fail(m_tok.pos, m_tok.kind == Token::End
                                ? QStringLiteral("缺少字段名")
                                : QStringLiteral("此处应为字段名，而不是“%1”").arg(m_tok.text));
        const Token name = m_tok;
        const FilterExpression::ColumnInfo info = m_resolve(name.text);
        // An unknown column throws directly, without the character position fail adds.
        if (info.index < 0)
            throw AppError(QStringLiteral("过滤条件中的字段“%1”不存在").arg(name.text));
        advance();

        if (m_tok.kind != Token::Operator)
            fail(m_tok.pos,
                 QStringLiteral("字段“%1”后缺少比较符（=、<>、>=、<=、>、<）").arg(name.text));
        auto node = std::make_unique<FilterExpression::Node>();
        node->kind = FilterExpression::Node::Cmp;
        node->column = info.index;
        node->numericColumn = info.numeric;
        const QString op = m_tok.text;
        // advance only makes the six spellings, so whatever is left here is ">=".
        node->op = op == u"="    ? Op::Eq
                   : op == u"<>" ? Op::Ne
                   : op == u"<"  ? Op::Lt
                   : op == u"<=" ? Op::Le
                   : op == u">"  ? Op::Gt
                                 : Op::Ge;
        advance();

        // A number keeps its spelling too, for unquoted comparisons on text columns. A quoted
        // literal records whether it reads as a number, so price = '10' on a numeric column gets
        // literalIsNumber true and number 10.
        if (m_tok.kind == Token::Number) {
            node->literalIsNumber = true;
            node->number = m_tok.number;
            node->text = m_tok.text;
        } else if (m_tok.kind == Token::Quoted) {
            node->quoted = true;
            node->text = m_tok.text;
            bool ok = false;
            const double v = m_tok.text.toDouble(&ok);
            node->literalIsNumber = ok;
            node->number = ok ? v : 0;
        } else {
            fail(m_tok.pos, QStringLiteral("比较符“%1”后缺少数字或带引号的文字").arg(op));
        }
        advance();
        return node;
    }

    // Replaces three or more "col=literal" kids of an "or" on the same column by
    // one set look-up, so a long duplicates filter costs one hash per row.
    static void groupEqualities(FilterExpression::Node &orNode)
    {
        using Node = FilterExpression::Node;
        struct Group {
            int count = 0;
            Node *set = nullptr;
        };
        QHash<int, Group> numeric;  // column → group
        QHash<int, Group> text;
        auto groupable = [](const Node &k) {
            // On a text column only quoted tests qualify: an unquoted number there compares
            // numerically, which a text set cannot do.
            return k.kind == Node::Cmp && k.op == Op::Eq && (k.numericColumn || k.quoted);
        };
        // The first pass counts tests per column, numeric and text columns apart.
        for (const auto &k : orNode.kids)
            if (groupable(*k))
                ++(k->numericColumn ? numeric : text)[k->column].count;

        std::vector<std::unique_ptr<Node>> kept;
        for (auto &k : orNode.kids) {
            if (!groupable(*k)) {
                kept.push_back(std::move(k));
                continue;
            }
            Group &g = (k->numericColumn ? numeric : text)[k->column];
            // Fewer than three tests on a column stay as separate Cmp kids.
            if (g.count < 3) {
                kept.push_back(std::move(k));
                continue;
            }
            // The set node takes the place of its column's first test; other kids keep their
            // order.
            if (!g.set) {
                auto set = std::make_unique<Node>();
                set->kind = k->numericColumn ? Node::NumberSet : Node::TextSet;
                set->column = k->column;
                set->numericColumn = k->numericColumn;
                g.set = set.get();
                kept.push_back(std::move(set));
            }
            if (k->numericColumn) {
                if (k->literalIsNumber)  // 'abc' on a number column matches nothing
                    g.set->numbers.insert(setKey(k->number));
            } else {
                // A moved string keeps its characters where they are: the
                // views stay valid as the store grows.
                g.set->textStore.push_back(k->text);
                g.set->texts.insert(QStringView(g.set->textStore.back()));
                // '' in the set also lets null cells match, as in eval.
                if (k->text.isEmpty())
                    g.set->nullMatches = true;
            }
        }
        orNode.kids = std::move(kept);
    }

    // Parser lives only inside parse, where the text and resolver outlive it.
    const QString &m_s;
    const FilterExpression::Resolver &m_resolve;
    int m_i = 0;
    Token m_tok;
};

}  // namespace

FilterExpression::FilterExpression() = default;
FilterExpression::~FilterExpression() = default;
FilterExpression::FilterExpression(FilterExpression &&) noexcept = default;
// Moving hands over the tree without touching its nodes, so the text sets' views into textStore
// stay valid.
FilterExpression &FilterExpression::operator=(FilterExpression &&) noexcept = default;

FilterExpression FilterExpression::parse(const QString &text, const Resolver &resolve)
{
    FilterExpression e;
    // Blank text leaves no root, which matches every row. Errors in other text throw AppError from
    // the parser.
    if (text.trimmed().isEmpty())
        return e;
    Parser p(text, resolve);
    e.m_root = p.parseAll();
    return e;
}

bool FilterExpression::isEmpty() const
{
    return !m_root;
}

bool FilterExpression::matches(const Row &row) const
{
    return !m_root || m_root->eval(row);
}
