/*
 * Checks ParseWql with two tables of query texts, one whose rows must parse and one whose rows
 * must be refused. The first compares class name, property and literal with expected values, which
 * also pins down that names keep the letter case of the query. The second only asks for nullopt,
 * since a refusal carries no reason. A new case needs just one more row in the right table.
 */
#include "standin/wmi/wql.h"

#include <gtest/gtest.h>

#include "standin/base/unicode.h"

namespace {

using standin::ParseWql;

// One row of the accepted table. When hasCondition is false, property and literal are not
// compared, so such rows leave them empty.
struct Accepted {
  std::u16string text;
  std::u16string className;
  bool hasCondition;
  std::u16string property;
  std::u16string literal;
};

TEST(WqlParse, AcceptsTheQueryForms) {
  const Accepted cases[] = {
      {u"SELECT * FROM GAME", u"GAME", false, u"", u""},
      {u"select * from game", u"game", false, u"", u""},
      {u" \t SeLeCt\r\n*\vFROM\f GAME \n", u"GAME", false, u"", u""},
      {u"SELECT*FROM GAME", u"GAME", false, u"", u""},
      {u"SELECT * FROM Win32_Process2", u"Win32_Process2", false, u"", u""},
      {u"SELECT * FROM _x", u"_x", false, u"", u""},
      // The query the instance lookup makes for C:\Games\Demo\gdf.dll.
      {uR"(SELECT * FROM GAME WHERE GDFBinaryPath = "C:\\Games\\Demo\\gdf.dll")", u"GAME", true,
       u"GDFBinaryPath", uR"(C:\Games\Demo\gdf.dll)"},
      {u"SELECT * FROM GAME WHERE Name='Demo'", u"GAME", true, u"Name", u"Demo"},
      {u"select * from GAME where instanceid=\"{A}\"", u"GAME", true, u"instanceid", u"{A}"},
      {u"SELECT * FROM GAME WHERE Name = \"\"", u"GAME", true, u"Name", u""},
      {u"SELECT * FROM GAME WHERE Name = ''  ", u"GAME", true, u"Name", u""},
      // Escapes: \\ \" \' and any other character after a backslash.
      {uR"(SELECT * FROM GAME WHERE Name = "say \"hi\"")", u"GAME", true, u"Name", u"say \"hi\""},
      {uR"(SELECT * FROM GAME WHERE Name = 'it\'s')", u"GAME", true, u"Name", u"it's"},
      {uR"(SELECT * FROM GAME WHERE Name = "a\qb\ c")", u"GAME", true, u"Name", u"aqb c"},
      {uR"(SELECT * FROM GAME WHERE Name = "ends\\")", u"GAME", true, u"Name", uR"(ends\)"},
      {uR"(SELECT * FROM GAME WHERE Name = "\\\\x")", u"GAME", true, u"Name", uR"(\\x)"},
      // The other quote is an ordinary character.
      {uR"(SELECT * FROM GAME WHERE Name = "it's")", u"GAME", true, u"Name", u"it's"},
      {uR"(SELECT * FROM GAME WHERE Name = '"q"')", u"GAME", true, u"Name", u"\"q\""},
      // Whitespace and keywords inside a literal are kept as they are.
      {u"SELECT * FROM GAME WHERE Name = \" WHERE\tx = 'y' \"", u"GAME", true, u"Name",
       u" WHERE\tx = 'y' "},
      {u"SELECT * FROM GAME WHERE Name = \"\u00C9t\u00E9 \u6E38\u620F\"", u"GAME", true, u"Name",
       u"\u00C9t\u00E9 \u6E38\u620F"},
  };
  for (const Accepted& c : cases) {
    // A failed check reports the same source line for each row, so this text tells which query it
    // was.
    SCOPED_TRACE(standin::Utf16ToUtf8(c.text));
    auto query = ParseWql(c.text);
    // An ASSERT leaves the test at once, so the dereferences below are reached only with a value;
    // the rows after a failed one are then not run.
    ASSERT_TRUE(query.has_value());
    EXPECT_EQ(query->className, c.className);
    ASSERT_EQ(query->where.has_value(), c.hasCondition);
    if (c.hasCondition) {
      EXPECT_EQ(query->where->property, c.property);
      EXPECT_EQ(query->where->literal, c.literal);
    }
  }
}

TEST(WqlParse, RefusesEverythingElse) {
  // FROM where fails because a keyword in any letter case can't be a class name. Name == "x" fails
  // because TakeSymbol takes one equals sign and TakeLiteral then meets the second instead of a
  // quote. The last two rows append the NUL with + because a u16string built from a plain literal
  // stops at the first NUL.
  const std::u16string cases[] = {
      u"",
      u"   ",
      u"SELECT",
      u"SELECT *",
      u"SELECT * FROM",
      u"SELECT * GAME",
      u"SELECT Name FROM GAME",
      u"SELECT *, Name FROM GAME",
      u"SELECTFROM GAME",
      u"SELECT * FROMGAME",
      u"SELECT * FROM GAME;",
      u"SELECT * FROM GAME extra",
      u"SELECT * FROM GAME, OTHER",
      u"SELECT * FROM 1GAME",
      u"SELECT * FROM FROM",
      u"SELECT * FROM where",
      u"SELECT * FROM GAME WHERE",
      u"SELECT * FROM GAME WHERE Name",
      u"SELECT * FROM GAME WHERE Name =",
      u"SELECT * FROM GAME WHERE = \"x\"",
      u"SELECT * FROM GAME WHERE select = \"x\"",
      u"SELECT * FROM GAME WHERE Name = Demo",
      u"SELECT * FROM GAME WHERE Name = 5",
      u"SELECT * FROM GAME WHERE \"x\" = Name",
      u"SELECT * FROM GAME WHERE Name == \"x\"",
      u"SELECT * FROM GAME WHERE Name != \"x\"",
      u"SELECT * FROM GAME WHERE Name <> \"x\"",
      u"SELECT * FROM GAME WHERE Name < \"x\"",
      u"SELECT * FROM GAME WHERE Name LIKE \"x\"",
      u"SELECT * FROM GAME WHERE Name IS NULL",
      u"SELECT * FROM GAME WHERE Name = \"x\" AND Name = \"y\"",
      u"SELECT * FROM GAME WHERE Name = \"x\" \"y\"",
      u"SELECT * FROM GAME WHERE Name = \"x\"y",
      u"SELECT * FROM GAME WHERE Name = \"unterminated",
      u"SELECT * FROM GAME WHERE Name = 'mixed\"",
      u"SELECT * FROM GAME WHERE Name = \"mixed'",
      // The closing quote is escaped, or the escape has nothing to take.
      uR"(SELECT * FROM GAME WHERE Name = "x\")",
      uR"(SELECT * FROM GAME WHERE Name = "x\)",
      uR"(SELECT * FROM GAME WHERE Name = 'x\')",
      // A terminator is not the end of the text.
      std::u16string(u"SELECT * FROM GAME") + u'\0',
      std::u16string(u"SELECT * FROM GAME WHERE Name = \"x\"") + u'\0',
  };
  for (const std::u16string& text : cases) {
    SCOPED_TRACE(standin::Utf16ToUtf8(text));
    EXPECT_FALSE(ParseWql(text).has_value());
  }
}

}  // namespace
