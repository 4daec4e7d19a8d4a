/*
 * Breaks a SELECT text into tokens and reads from them the parts QueryPlan::build and analyse rely
 * on: the select-list items (whole tables, plain columns or expressions), each FROM source with
 * its alias and whether a LEFT JOIN puts it on the outer side, whether an ORDER BY, LIMIT or
 * OFFSET follows, and every "a.b = c.d" equality. It gives nothing (std::nullopt) for a text it
 * will not read: one not starting with SELECT, a DISTINCT, no FROM outside parentheses, grouping
 * or set operators after FROM, a RIGHT or FULL join, or a source that is not a name.
 */
#include "platform/db/queryshape.h"

#include <QSet>

namespace platform::db {

namespace {

// start is the character offset in the text, which becomes fromPosition; depth lets every scan
// tell top-level commas and words from those inside calls and sub-queries, e.g. in "f(a)" the "("
// and ")" have depth 0 and "a" depth 1.
struct Token {
  enum Kind { Word, Name, String, Number, Symbol };
  Kind kind;
  QString text;   // a Name without its quotes
  QString upper;  // of a Word
  int start;
  int depth;  // parenthesis depth; "(" and ")" carry the depth outside them
};

bool isIdentifier(const Token& token) { return token.kind == Token::Word || token.kind == Token::Name; }

std::vector<Token> tokenize(const QString& sql) {
  std::vector<Token> tokens;
  int depth = 0;
  const int n = static_cast<int>(sql.size());
  int i = 0;
  while (i < n) {
    const QChar c = sql[i];
    if (c.isSpace()) {
      ++i;
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
      // A doubled quote inside a quoted text stands for one quote character; a quote never closed
      // runs to the end of the text, and i then passes n, which ends the loop.
      QString text;
      int j = i + 1;
      while (j < n) {
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) {
            text += c;
            j += 2;
            continue;
          }
          break;
        }
        text += sql[j++];
      }
      tokens.push_back({c == QLatin1Char('\'') ? Token::String : Token::Name, text, {}, i, depth});
      i = j + 1;
    } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
      // The newline ending a "--" comment is not consumed here; it is skipped as a space on the
      // next turn.
      const int end = sql.indexOf(QLatin1Char('\n'), i);
      i = end < 0 ? n : end;
    } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
      const int end = sql.indexOf(QLatin1String("*/"), i + 2);
      i = end < 0 ? n : end + 2;
    } else if (c.isLetter() || c == QLatin1Char('_')) {
      int j = i;
      while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_') || sql[j] == QLatin1Char('$'))) ++j;
      const QString word = sql.mid(i, j - i);
      tokens.push_back({Token::Word, word, word.toUpper(), i, depth});
      i = j;
    } else if (c.isDigit()) {
      // Letters and dots are swallowed too, so "1.5" or "2e5" is one Number token.
      int j = i;
      while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('.'))) ++j;
      tokens.push_back({Token::Number, sql.mid(i, j - i), {}, i, depth});
      i = j;
    } else {
      // A ")" is lowered before it is pushed and a "(" raised after, which is what gives both
      // parentheses the depth outside them.
      if (c == QLatin1Char(')')) --depth;
      tokens.push_back({Token::Symbol, QString(c), {}, i, depth});
      if (c == QLatin1Char('(')) ++depth;
      ++i;
    }
  }
  return tokens;
}

bool isSymbol(const Token& token, char symbol) {
  return token.kind == Token::Symbol && token.text == QLatin1Char(symbol);
}

bool isWord(const Token& token, const char* word) {
  return token.kind == Token::Word && token.upper == QLatin1String(word);
}

// Words that end a table's entry in the FROM clause: they can be no alias.
bool isJoinWord(const Token& token) {
  static const QSet<QString> words = {QStringLiteral("JOIN"),  QStringLiteral("INNER"), QStringLiteral("LEFT"),
                                      QStringLiteral("RIGHT"), QStringLiteral("FULL"),  QStringLiteral("CROSS"),
                                      QStringLiteral("NATURAL"), QStringLiteral("OUTER"), QStringLiteral("ON"),
                                      QStringLiteral("USING"), QStringLiteral("INDEXED"), QStringLiteral("NOT")};
  return token.kind == Token::Word && words.contains(token.upper);
}

bool endsFromClause(const Token& token) {
  static const QSet<QString> words = {QStringLiteral("WHERE"), QStringLiteral("GROUP"),  QStringLiteral("HAVING"),
                                      QStringLiteral("ORDER"), QStringLiteral("LIMIT"),  QStringLiteral("WINDOW"),
                                      QStringLiteral("UNION"), QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT")};
  return token.kind == Token::Word && token.depth == 0 && words.contains(token.upper);
}

// The index just after the parenthesis that closes the one at `open`.
size_t afterGroup(const std::vector<Token>& tokens, size_t open) {
  // With no closing parenthesis this returns one past the last token; callers compare with `end`
  // or the token count, so that reads as the end of the clause.
  const int depth = tokens[open].depth;
  size_t i = open + 1;
  while (i < tokens.size() && !(isSymbol(tokens[i], ')') && tokens[i].depth == depth)) ++i;
  return i + 1;
}

}  // namespace

int QueryShape::sourceByName(const QString& name) const {
  for (size_t i = 0; i < m_sources.size(); ++i)
    if (m_sources[i].alias.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

std::optional<QueryShape> QueryShape::parse(const QString& sql) {
  const std::vector<Token> tokens = tokenize(sql);
  // Leading spaces and comments are already gone, so only a text whose first word is SELECT gets
  // through, in any case.
  if (tokens.empty() || !isWord(tokens[0], "SELECT")) return std::nullopt;
  QueryShape shape;
  size_t i = 1;
  if (i < tokens.size() && isWord(tokens[i], "DISTINCT")) return std::nullopt;
  if (i < tokens.size() && isWord(tokens[i], "ALL")) ++i;

  // The select list, item by item.
  size_t from = i;
  while (from < tokens.size() && !(tokens[from].depth == 0 && isWord(tokens[from], "FROM"))) ++from;
  if (from == tokens.size()) return std::nullopt;
  // The character offset of FROM: build inserts the appended key expressions just before it.
  shape.m_fromPosition = tokens[from].start;
  // Items are split at commas outside parentheses; accepted forms are "*", "c", "c x", "c AS x",
  // "X.*", "X.c", "X.c x" and "X.c AS x". Anything else, such as "a + b" or "f(c)", stays neither
  // star nor column and so counts as an expression.
  for (size_t first = i; first < from;) {
    size_t end = first;
    while (end < from && !(tokens[end].depth == 0 && isSymbol(tokens[end], ','))) ++end;
    const size_t count = end - first;
    Item item;
    const auto at = [&](size_t k) -> const Token& { return tokens[first + k]; };
    if (count == 1 && isSymbol(at(0), '*')) {
      item.star = true;
    } else if (isIdentifier(at(0)) && (count == 1 || (count == 2 && isIdentifier(at(1))) ||
                                       (count == 3 && isWord(at(1), "AS") && isIdentifier(at(2))))) {
      item.column = true;
    } else if (count >= 3 && isIdentifier(at(0)) && isSymbol(at(1), '.')) {
      if (count == 3 && isSymbol(at(2), '*')) {
        item.star = true;
        item.qualifier = at(0).text;
      } else if (isIdentifier(at(2)) && (count == 3 || (count == 4 && isIdentifier(at(3))) ||
                                         (count == 5 && isWord(at(3), "AS") && isIdentifier(at(4))))) {
        item.qualifier = at(0).text;
        item.column = true;
      }
    }
    shape.m_items.push_back(item);
    // After the last item `end` equals `from`, so `first` passes it and the loop stops.
    first = end + 1;
  }

  // The FROM clause: each table with its alias, and whether a LEFT JOIN puts it on the outer side.
  size_t end = from + 1;
  while (end < tokens.size() && !endsFromClause(tokens[end])) ++end;
  // These are refused anywhere after the FROM clause, not only right after it, since the rows
  // would no longer be single table rows.
  for (size_t k = end; k < tokens.size(); ++k)
    if (tokens[k].depth == 0 && tokens[k].kind == Token::Word &&
        (tokens[k].upper == QLatin1String("GROUP") || tokens[k].upper == QLatin1String("HAVING") ||
         tokens[k].upper == QLatin1String("WINDOW") || tokens[k].upper == QLatin1String("UNION") ||
         tokens[k].upper == QLatin1String("INTERSECT") || tokens[k].upper == QLatin1String("EXCEPT")))
      return std::nullopt;
  for (size_t k = end; k < tokens.size(); ++k) {
    if (tokens[k].depth != 0 || tokens[k].kind != Token::Word) continue;
    if (tokens[k].upper == QLatin1String("ORDER")) shape.m_ordered = true;
    // OFFSET is not among the words ending the FROM clause, but it can only follow a LIMIT, which
    // already ends it.
    if (tokens[k].upper == QLatin1String("LIMIT") || tokens[k].upper == QLatin1String("OFFSET")) shape.m_limited = true;
  }
  bool expectSource = true;
  bool nextOptional = false;
  int optionalUntilDepth = -1;  // inside "LEFT JOIN ( ... )" every table is on the outer side
  for (size_t k = from + 1; k < end;) {
    const Token& token = tokens[k];
    // Leaving the bracketed group opened after LEFT JOIN: later tables are no longer on the outer
    // side.
    if (optionalUntilDepth >= 0 && token.depth <= optionalUntilDepth && isSymbol(token, ')'))
      optionalUntilDepth = -1;
    if (isWord(token, "RIGHT") || isWord(token, "FULL")) return std::nullopt;
    if (isWord(token, "LEFT")) {
      // "LEFT OUTER JOIN" works out so: LEFT sets the flag, OUTER is skipped because no source is
      // expected, and JOIN asks for the next source.
      nextOptional = true;
      ++k;
      continue;
    }
    if (isSymbol(token, ',') || isWord(token, "JOIN")) {
      expectSource = true;
      ++k;
      continue;
    }
    if (isWord(token, "ON")) {
      // The condition runs to the next entry, join or closing parenthesis at its own depth.
      size_t j = k + 1;
      // Stopping at a join word or a closing parenthesis at the ON's own depth or lower keeps a
      // parenthesised join's ")" and the next JOIN for the main loop.
      while (j < end && !(tokens[j].depth <= token.depth &&
                          (isSymbol(tokens[j], ',') || isSymbol(tokens[j], ')') || isJoinWord(tokens[j]))))
        ++j;
      k = j;
      continue;
    }
    if (isWord(token, "USING")) {
      k = k + 1 < end && isSymbol(tokens[k + 1], '(') ? afterGroup(tokens, k + 1) : k + 1;
      continue;
    }
    // Between sources, words such as INNER, NATURAL, CROSS or a closing parenthesis carry nothing
    // and are stepped over.
    if (!expectSource) {
      ++k;
      continue;
    }
    if (isSymbol(token, '(')) {
      if (k + 1 < end && (isWord(tokens[k + 1], "SELECT") || isWord(tokens[k + 1], "WITH") ||
                          isWord(tokens[k + 1], "VALUES"))) {
        // A sub-query: its rows are no table's own.
        Source source;
        // The sub-query gets no table name, so build gives it no table part and analyse marks it
        // as opaque; without an alias its alias stays empty.
        source.optional = nextOptional || optionalUntilDepth >= 0;
        size_t j = afterGroup(tokens, k);
        if (j < end && isWord(tokens[j], "AS")) ++j;
        if (j < end && isIdentifier(tokens[j]) && !isJoinWord(tokens[j])) source.alias = tokens[j++].text;
        shape.m_sources.push_back(source);
        nextOptional = false;
        expectSource = false;
        k = j;
        continue;
      }
      // Only the outermost bracketed group after a LEFT JOIN is recorded; tables nested deeper
      // inside it are outer too until it closes.
      if (nextOptional && optionalUntilDepth < 0) optionalUntilDepth = token.depth;
      nextOptional = false;
      ++k;  // a bracketed join: its first table follows
      continue;
    }
    if (!isIdentifier(token)) return std::nullopt;
    Source source;
    size_t j = k;
    source.table = tokens[j++].text;
    // Only the table name is kept from "schema.table", and it is also the default alias.
    if (j + 1 < end && isSymbol(tokens[j], '.') && isIdentifier(tokens[j + 1])) {  // schema.table
      source.table = tokens[j + 1].text;
      j += 2;
    }
    // A name followed by "(" is a function giving rows; clearing the table makes build skip it
    // like a sub-query.
    if (j < end && isSymbol(tokens[j], '(')) {  // a table-valued function
      source.table.clear();
      j = afterGroup(tokens, j);
    }
    source.alias = source.table;
    if (j < end && isWord(tokens[j], "AS")) ++j;
    // A join word right after the name is not taken as an alias, so in "t LEFT JOIN u" the alias
    // of t stays "t".
    if (j < end && isIdentifier(tokens[j]) && !isJoinWord(tokens[j])) source.alias = tokens[j++].text;
    source.optional = nextOptional || optionalUntilDepth >= 0;
    shape.m_sources.push_back(source);
    nextOptional = false;
    expectSource = false;
    k = j;
  }

  // Qualified equalities anywhere in the text (ON clauses and the WHERE clause).
  for (size_t k = 0; k + 6 < tokens.size(); ++k) {
    if (isIdentifier(tokens[k]) && isSymbol(tokens[k + 1], '.') && isIdentifier(tokens[k + 2]) &&
        isSymbol(tokens[k + 3], '=') && isIdentifier(tokens[k + 4]) && isSymbol(tokens[k + 5], '.') &&
        isIdentifier(tokens[k + 6]) && (k == 0 || !isSymbol(tokens[k - 1], '.')))
      shape.m_equalities.push_back({tokens[k].text, tokens[k + 2].text, tokens[k + 4].text, tokens[k + 6].text});
  }
  return shape;
}

}  // namespace platform::db
