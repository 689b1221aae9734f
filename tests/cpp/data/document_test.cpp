#include "data/document.hpp"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/document_writer.hpp"
#include "data/errors.hpp"
#include "json/writer.hpp"
#include "support/describe.hpp"
#include "support/step_clock.hpp"
#include "support/model/database.hpp"
#include "support/model/entry_edits.hpp"

namespace {

using vault_data::Database;
using vault_data::database_from_text;
using vault_data::database_to_text;
using vault_data::DatabaseLoadError;
using vault_data::Entry;
using vault_data::LogAction;
using vault_data::LogRecord;
using vault_data::Properties;

// The document text as an ordinary string, for comparing and printing.
std::string written(const Database& database) {
  // view() looks into the temporary that database_to_text returns, which lives only until this
  // statement ends. The text is therefore copied out here; returning the view itself would leave
  // it dangling.
  return std::string(vault_data::database_to_text(database).view());
}

// Arguments are taken by value and moved in, so a caller can pass literals or go on using its own
// entry. The time t is in the model's unit, not the text's: 15 here appears as "1" in the
// document.
LogRecord record_of(std::string id, std::string parent_id, vault_data::Timestamp t,
                    LogAction action, std::string entry_name, Entry entry) {
  LogRecord record;
  record.id = std::move(id);
  record.parent_id = std::move(parent_id);
  record.t = t;
  record.action = action;
  record.entry_name = std::move(entry_name);
  record.entry = std::move(entry);
  return record;
}

// gtest builds a new fixture for each test, so the clock starts at 5000 again and no test sees
// readings made by another.
class Document : public testing::Test {
 protected:
  // Loading takes loaded_at from the fixture's clock, which steps on by one with each reading, so
  // tests that check that time must count the readings made before.
  Database parse(std::string_view text) { return database_from_text(text, clock); }

  test_support::StepClock clock{5000};
};

TEST_F(Document, NewDatabaseIsWrittenAsTheEmptyDocument) {
  const Database database(clock);
  const std::string text = written(database);
  // Nothing is left out for being empty: a time of 0 is written as the string "0", and the empty
  // name and containers keep their members.
  EXPECT_EQ(text, R"({"edited": "0", "entries": {}, "log": [], "name": ""})");

  const Database back = parse(text);
  EXPECT_EQ(back.name, "");
  EXPECT_EQ(back.edited, 0);
  EXPECT_TRUE(back.entries.empty());
  EXPECT_TRUE(back.log.empty());
}

TEST_F(Document, WritesEveryObjectWithKeysInByteOrder) {
  Database database(clock);
  database.name = "vault";
  database.edited = 30;
  Entry entry("mail", Properties{{"username", "u"}, {"notes", ""}});
  entry.edited = 20;
  database.entries.emplace("mail", entry);
  // The record holds its own copy of the entry, so the entry's text is expected twice. The times
  // 30, 20 and 15 come out as "3", "2" and "1".
  database.log.push_back(
      record_of("0123456789abcdef0123456789abcdef", "", 15, LogAction::ADD, "mail", entry));

  EXPECT_EQ(written(database),
            R"({"edited": "3", "entries": {"mail": {"edited": "2", "name": "mail", )"
            R"("properties": {"notes": "", "username": "u"}}}, )"
            R"("log": [{"action": "ADD", "entry": {"edited": "2", "name": "mail", )"
            R"("properties": {"notes": "", "username": "u"}}, "entry_name": "mail", )"
            R"("id": "0123456789abcdef0123456789abcdef", "parent_id": "", "t": "1"}], )"
            R"("name": "vault"})");
}

TEST_F(Document, EntriesAreHeldAndWrittenInByteOrder) {
  // The members are given unsorted, so the order has to come from the model. By byte value "B"
  // (0x42) comes before "a" (0x61), and "a" before the longer "ab".
  const Database database = parse(
      R"({"entries": {"b": {"name": "b"}, "ab": {"name": "ab"}, "B": {"name": "B"}, "a": {"name": "a"}}})");
  EXPECT_EQ(database.entry_names(), (std::vector<std::string>{"B", "a", "ab", "b"}));

  const std::string text = written(database);
  // The opening quote keeps a search for "b" from matching inside "ab", and the trailing brace
  // keeps it from matching the value of a "name" member.
  const auto at = [&text](const char* key) { return text.find(std::string("\"") + key + "\": {"); };
  EXPECT_LT(at("B"), at("a"));
  EXPECT_LT(at("a"), at("ab"));
  EXPECT_LT(at("ab"), at("b"));
  // npos is the largest size, so a missing "b" would pass the comparison above; this check rules
  // that out. A missing earlier key already fails, as npos is less than nothing.
  EXPECT_NE(at("b"), std::string::npos);
}

TEST_F(Document, TimestampsAreWrittenAsWholeMicroseconds) {
  Database database(clock);
  // 25 is written as "2", the 5 being dropped, and reads back as 2 * 10 = 20. Only multiples of
  // ten survive a round trip unchanged.
  database.edited = 25;
  const std::string text = written(database);
  EXPECT_NE(text.find(R"("edited": "2")"), std::string::npos) << text;
  EXPECT_EQ(parse(text).edited, 20);
}

TEST_F(Document, TimestampsAreReadFromStringsOnly) {
  // The whole number at the start of the string is taken and multiplied by ten: "12.5" stops at
  // the point and gives 120, "  42" skips the blanks and gives 420. A string without a number,
  // another JSON type or a missing member gives 0 without an error.
  const struct {
    const char* edited_member;
    vault_data::Timestamp edited;
  } cases[] = {
      {R"("edited": 5)", 0},
      {R"("edited": "12.5")", 120},
      {R"("edited": "  42")", 420},
      {R"("edited": "-3")", -30},
      {R"("edited": "abc")", 0},
      {R"("edited": null)", 0},
      {R"("edited": ["1"])", 0},
      {R"("other": "1")", 0},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("{") + c.edited_member + "}";
    EXPECT_EQ(parse(text).edited, c.edited) << text;
    // Places the same member in a stored entry and in a log record's entry, as both must follow
    // the rule of the top-level time. The action is there because a record without one would not
    // load.
    const std::string entry_text =
        std::string(R"({"entries": {"e": {)") + c.edited_member + "}}, " +
        R"("log": [{"action": "ADD", "entry": {)" + c.edited_member + "}}]}";
    const Database database = parse(entry_text);
    EXPECT_EQ(database.entries.at("e").edited, c.edited) << entry_text;
    EXPECT_EQ(database.log.at(0).entry.edited, c.edited) << entry_text;
  }
}

TEST_F(Document, AnyValidTextThatIsNoDocumentGivesAnEmptyDatabase) {
  // Unknown members are ignored and mistyped ones count as absent, so each of these loads. Callers
  // can't take a successful load as proof that the text was a vault document.
  for (const char* text : {"[]", "5", "\"s\"", "null", "{}", R"({"unknown": {"name": "x"}})",
                           R"({"name": 5, "entries": [], "log": {}, "edited": {}})"}) {
    const Database database = parse(text);
    EXPECT_EQ(database.name, "") << text;
    EXPECT_TRUE(database.entries.empty()) << text;
    EXPECT_TRUE(database.log.empty()) << text;
    EXPECT_EQ(database.edited, 0) << text;
  }
}

TEST_F(Document, InvalidTextThrowsDatabaseLoadError) {
  // Covers empty and unfinished text, trailing content, a second value, a byte that is not UTF-8
  // and a comment. The 5000 nested arrays are balanced, so it is their depth that makes the parse
  // fail.
  const std::string cases[] = {
      "",
      "{",
      R"({"name": "x"} x)",
      "{} {}",
      "{\"name\": \"\xff\"}",
      std::string(5000, '[') + std::string(5000, ']'),
      "{\"name\": \"x\" // note\n}",
  };
  for (const std::string& text : cases) {
    // Only the first 40 characters go into the failure message, as one case is 10,000 characters
    // long.
    EXPECT_THROW(parse(text), DatabaseLoadError) << text.substr(0, 40);
  }
}

TEST_F(Document, RecordWithAnUnknownActionThrowsDatabaseLoadError) {
  for (const char* action : {R"("action": "add")", R"("action": "Update")", R"("action": "")",
                             R"("action": "DELETE")", R"("action": 0)", R"("other": "ADD")"}) {
    // A valid record comes first, so the load must also fail on a later one. The action has to
    // match a known name exactly, case included, and neither a number nor a missing member falls
    // back to a default.
    const std::string text = std::string(R"({"log": [{"action": "ADD"}, {)") + action + "}]}";
    EXPECT_THROW(parse(text), DatabaseLoadError) << text;
  }
}

TEST_F(Document, RecordsAreReadInOrderWithTheirFields) {
  // The first record lists its members out of byte order, and the others leave most of them out.
  const Database database = parse(
      R"({"log": [{"t": "7", "parent_id": "", "id": "one", "entry_name": "mail", "action": "ADD",)"
      R"( "entry": {"name": "mail", "properties": {"username": "u"}, "edited": "1"}},)"
      R"( {"action": "UPDATE", "id": "two", "parent_id": "one"}, {"action": "REMOVE"}]})");
  ASSERT_EQ(database.log.size(), 3u);
  Entry mail("mail", {{"username", "u"}});
  mail.edited = 10;
  const LogRecord first = record_of("one", "", 70, LogAction::ADD, "mail", mail);
  // Members absent from the text are expected as empty strings, time 0 and a default Entry, even
  // for an UPDATE that would normally carry an entry.
  const LogRecord second = record_of("two", "one", 0, LogAction::UPDATE, "", Entry());
  const LogRecord third = record_of("", "", 0, LogAction::REMOVE, "", Entry());
  EXPECT_EQ(test_support::describe(database.log[0]), test_support::describe(first));
  EXPECT_EQ(test_support::describe(database.log[1]), test_support::describe(second));
  EXPECT_EQ(test_support::describe(database.log[2]), test_support::describe(third));
  EXPECT_TRUE(database.entries.empty()) << "the log is not replayed when reading";
}

TEST_F(Document, EntryIsStoredUnderItsMemberKeyAndKeepsItsOwnName) {
  const char* text =
      R"({"edited": "0", "entries": {"key": {"edited": "0", "name": "other", "properties": {}}}, )"
      R"("log": [], "name": ""})";
  // The member key and the "name" inside the entry are independent: lookup goes by "key" while the
  // entry still calls itself "other". Writing must keep both, or the text would not come back
  // unchanged.
  const Database database = parse(text);
  ASSERT_EQ(database.entry_names(), std::vector<std::string>{"key"});
  EXPECT_EQ(database.entries.at("key").name, "other");
  EXPECT_EQ(written(database), text);
}

TEST_F(Document, LaterDuplicateKeysWin) {
  // Repeats a key at the top level, among the entries and among the properties. The later value
  // replaces the earlier one, so one entry "a" remains, named "2", and "entries2" is ignored as an
  // unknown member.
  const Database database = parse(
      R"({"name": "first", "entries": {"a": {"name": "1"}, "a": {"name": "2"}}, "name": "second",)"
      R"( "entries2": {}, "log": [{"action": "ADD", "entry": {"properties": {"p": "x", "p": "y"}}}]})");
  EXPECT_EQ(database.name, "second");
  ASSERT_EQ(database.entries.size(), 1u);
  EXPECT_EQ(database.entries.at("a").name, "2");
  EXPECT_EQ(database.log.at(0).entry.properties, (Properties{{"p", "y"}}));
}

TEST_F(Document, PropertyValuesThatAreNotStringsReadAsEmpty) {
  const Database database = parse(
      R"({"entries": {"e": {"properties": {"n": 5, "b": true, "z": null, "o": {}, "s": "v"}}}})");
  // A property with a value of the wrong type keeps its name and gets an empty value; it is not
  // dropped, so all five names are expected.
  EXPECT_EQ(database.entries.at("e").properties,
            (Properties{{"b", ""}, {"n", ""}, {"o", ""}, {"s", "v"}, {"z", ""}}));
}

TEST_F(Document, MistypedEntryAndRecordMembersReadAsEmpty) {
  // An entry that is the number 5 still takes its place under "e", with an empty name: the key is
  // not used to fill it in. The record has a valid action, the one member that may not be
  // mistyped.
  const Database database = parse(
      R"({"entries": {"e": 5, "f": {"name": 1, "properties": ["x"]}},)"
      R"( "log": [{"action": "ADD", "id": 1, "entry": "x", "entry_name": []}]})");
  EXPECT_EQ(database.entries.at("e").name, "");
  EXPECT_TRUE(database.entries.at("e").properties.empty());
  EXPECT_EQ(database.entries.at("f").name, "");
  EXPECT_TRUE(database.entries.at("f").properties.empty());
  const LogRecord& record = database.log.at(0);
  EXPECT_EQ(record.id, "");
  EXPECT_EQ(record.entry_name, "");
  EXPECT_EQ(record.entry.name, "");
  EXPECT_TRUE(record.entry.properties.empty());
}

TEST_F(Document, ParsedDatabaseIsLoadedNowAndNeverSaved) {
  const Database database = parse(R"({"edited": "1"})");
  // 5000 is the first reading of the fixture's clock. The edited time in the text has no influence
  // on loaded_at, and saved_at stays 0 until a save.
  EXPECT_EQ(database.loaded_at, 5000);
  EXPECT_EQ(database.saved_at, 0);
}

TEST_F(Document, LoadAndSaveTimesAreNotWritten) {
  Database database(clock);
  // A nonzero time makes sure that saved_at would show up if it were written.
  database.saved_at = 123456;
  const std::string text = written(database);
  EXPECT_EQ(text, R"({"edited": "0", "entries": {}, "log": [], "name": ""})");
}

TEST_F(Document, FirstRecordIsWrittenWithAnEmptyParentId) {
  Database database(clock);
  // The log is empty before this call, so the new record has no predecessor to name as its parent.
  // The member is still written, as an empty string.
  database.add_entry(Entry("mail", {}), clock);
  const std::string text = written(database);
  EXPECT_NE(text.find(R"("parent_id": "")"), std::string::npos) << text;
}

// Strings that exercise every escape the writer makes, and bytes it leaves alone.
constexpr char controls[] = "q\" b\\ /\b\f\n\r\t \0\x01\x1f\x7f ";
// The length is passed because controls contains a zero byte, at which a plain C string would end;
// the - 1 leaves out the terminator. The tail adds the separators U+2028 and U+2029, a two-byte
// and a four-byte character, and a "%s" that must stay plain text.
const std::string every_escape = std::string(controls, sizeof controls - 1) +
                                 "\xe2\x80\xa8\xe2\x80\xa9 \xc3\xa9 \xf0\x9f\x94\x91 %s";

Database awkward_database(const test_support::StepClock& clock) {
  Database database(clock);
  database.name = every_escape;
  database.add_entry(Entry("", {}), clock);
  database.add_entry(Entry(every_escape, {{"", ""}, {every_escape, every_escape}, {"notes", ""}}),
                     clock);
  database.add_entry(Entry("mail", {{"username", "u"}, {"password", "p"}}), clock);
  database.update_entry(Entry("mail", {{"password", "new"}}), clock);
  database.remove_entry("", clock);
  set_property(database.entries.at("mail"), "notes", "line\nbreak", clock);
  database.edited = -15;
  return database;
}

TEST_F(Document, WrittenTextReadsBackAndWritesIdentically) {
  const Database original = awkward_database(clock);
  const std::string text = written(original);
  EXPECT_EQ(text.find('\n'), std::string::npos) << "no raw line breaks";

  const Database back = parse(text);
  // Equal text alone would not reveal something that both writer and reader lose, so the fields
  // are compared with the original as well.
  EXPECT_EQ(written(back), text);

  EXPECT_EQ(back.name, original.name);
  // -15 is cut toward zero to "-1" and reads back as -10; rounding down would have given -20.
  EXPECT_EQ(back.edited, -10);
  // The loop below uses the same index for both logs, so their sizes have to agree before it runs.
  ASSERT_EQ(back.log.size(), original.log.size());
  const LogAction actions[] = {LogAction::ADD, LogAction::ADD, LogAction::ADD, LogAction::UPDATE,
                               LogAction::REMOVE};
  for (std::size_t i = 0; i < back.log.size(); ++i) {
    EXPECT_EQ(back.log[i].action, actions[i]) << i;
    EXPECT_EQ(back.log[i].id, original.log[i].id) << i;
    EXPECT_EQ(back.log[i].parent_id, original.log[i].parent_id) << i;
    EXPECT_EQ(back.log[i].entry_name, original.log[i].entry_name) << i;
    EXPECT_EQ(back.log[i].entry.properties, original.log[i].entry.properties) << i;
  }
  // Stops the test on a difference, since at() in the loop below would throw for a key that was
  // not read back.
  ASSERT_EQ(back.entry_names(), original.entry_names());
  for (const auto& [key, entry] : original.entries) {
    EXPECT_EQ(back.entries.at(key).name, entry.name);
    EXPECT_EQ(back.entries.at(key).properties, entry.properties);
  }
}

TEST_F(Document, ReadersAcceptAnyMemberOrderAndWhitespace) {
  const Database original = awkward_database(clock);
  const std::string text = written(original);
  // The same document spread over lines with members reordered reads the same.
  const std::string loose =
      "\n{ \"name\" :\"x\",\r\n\t\"log\":[ ] ,\"entries\" : { \"k\" : {\"properties\":{\"p\":\"v\"},"
      "\"name\":\"k\",\"edited\":\"1\"} } , \"edited\" : \"2\" }\n";
  // Whatever the layout of the input, writing gives the one fixed form, with sorted keys and a
  // single space after each colon and comma.
  EXPECT_EQ(written(parse(loose)),
            R"({"edited": "2", "entries": {"k": {"edited": "1", "name": "k", )"
            R"("properties": {"p": "v"}}}, "log": [], "name": "x"})");
  EXPECT_EQ(written(parse(text)), text);
}

// A call parses its plaintext once: whether it is JSON at all is the parse's
// answer, whether that JSON loads is database_from_json's.
TEST_F(Document, ParsedRootLoadsAsTheTextDoes) {
  const std::string text = written(awkward_database(clock));
  const std::optional<vault_json::ParsedText> parsed = vault_json::ParsedText::parse(text);
  ASSERT_TRUE(parsed.has_value());
  const Database from_root = vault_data::database_from_json(parsed->root(), clock);
  EXPECT_EQ(written(from_root), text);
  // awkward_database has already read the clock several times, so no fixed number is expected. The
  // load made the latest reading, and that is one less than what peek() shows next.
  EXPECT_EQ(from_root.loaded_at, clock.peek() - 1) << "loaded_at is read from the clock given";

  const std::optional<vault_json::ParsedText> unknown_action =
      vault_json::ParsedText::parse(R"({"log": [{"action": "DELETE"}]})");
  ASSERT_TRUE(unknown_action.has_value()) << "JSON, but no document that loads";
  EXPECT_THROW(vault_data::database_from_json(unknown_action->root(), clock), DatabaseLoadError);
  // Text that is not JSON gives an empty optional here and no exception, so the two kinds of
  // failure stay distinct.
  EXPECT_FALSE(vault_json::ParsedText::parse("{\"log\": [").has_value());
}

// The document as a JSON value and its text through the generic writer: the
// form the direct writer must match byte for byte.
std::string tree_text(const Database& database) {
  // Each part goes through the public *_to_json functions, so this path shares its field
  // conversions with other users of JSON values but not the direct writer's assembly of the text.
  vault_json::Value::Object entries;
  for (const auto& [key, entry] : database.entries) entries.emplace(key, vault_data::entry_to_json(entry));
  vault_json::Value::Array log;
  for (const LogRecord& record : database.log) log.push_back(vault_data::log_record_to_json(record));
  return vault_json::to_text(vault_json::Value::Object{
      {"edited", vault_data::timestamp_to_text(database.edited)},
      {"entries", std::move(entries)},
      {"log", std::move(log)},
      {"name", database.name},
  });
}

// Every byte value once, and the places where an escape starts, ends or nearly happens.
std::vector<std::string> tricky_strings() {
  // The counter is an int because a byte-sized one could never reach 256 and the loop would not
  // end.
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte.push_back(static_cast<char>(byte));
  // The short ones break off inside the three-byte separators, "\xe2\x80\xaa" differs from them in
  // its last byte only, and "\xe2\xe2\x80\xa9" has a false start before a real one. The last puts
  // one escape between two long plain runs.
  return {every_byte,
          every_escape,
          "\xe2",
          "\xe2\x80",
          "ends in a separator \xe2\x80\xa8",
          "\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaa",
          "\xe2\xe2\x80\xa9",
          "\"quoted\"",
          std::string(1, '\0'),
          "\\",
          std::string(5000, 'x') + "\n" + std::string(5000, 'y')};
}

TEST_F(Document, DirectWriterGivesTheBytesOfTheJsonValueForm) {
  // Some of the strings added below are not valid UTF-8, which the parser refuses, so this test
  // compares written text only and never reads it back.
  Database database = awkward_database(clock);
  const std::vector<std::string> strings = tricky_strings();
  for (std::size_t i = 0; i < strings.size(); ++i) {
    const std::string& text = strings[i];
    // The numbered name differs from the text, so each entry has two properties.
    Entry entry(text, {{text, text}, {"n" + std::to_string(i), text}});
    // Alternates between the smallest and the largest time, the values with the most digits and
    // the ones where negating or scaling could overflow.
    entry.edited = i % 2 == 0 ? std::numeric_limits<vault_data::Timestamp>::min()
                              : std::numeric_limits<vault_data::Timestamp>::max();
    // The prefix keeps these keys apart from those already present, as every_escape is both an
    // existing key and one of the strings.
    database.entries["key " + text] = entry;
    // The index is cast before it is negated, because negating an unsigned value would wrap round.
    // The times are 0, -37, -74 and so on, so most of them also lose a digit.
    database.log.push_back(record_of(text, text, -static_cast<vault_data::Timestamp>(i) * 37,
                                     i % 3 == 0 ? LogAction::REMOVE : LogAction::UPDATE, text,
                                     entry));
  }
  database.name = strings.front();

  EXPECT_EQ(written(database), tree_text(database));
  EXPECT_EQ(written(Database(clock)), tree_text(Database(clock)));

  // The same templates write into an ordinary string too, and an entry alone.
  std::string plain;
  vault_data::write_database(database, plain);
  EXPECT_EQ(plain, tree_text(database));
  for (const auto& [key, entry] : database.entries) {
    EXPECT_EQ(std::string(vault_data::entry_to_text(entry).view()),
              vault_json::to_text(vault_data::entry_to_json(entry)));
  }
}

TEST_F(Document, TextOfADocumentWithoutEscapesFitsItsReservedSize) {
  Database database(clock);
  // Passwords grow from 0 to 49 characters, so both short and longer values enter the estimate,
  // and each add puts the entry into the log too.
  for (int i = 0; i < 50; ++i) {
    database.add_entry(Entry("entry " + std::to_string(i), {{"password", std::string(i, 'p')}}),
                       clock);
  }
  database.remove_entry("entry 7", clock);
  const vault_storage::SecretString text = vault_data::database_to_text(database);
  // Enough to write without growing, and not far more than is written.
  EXPECT_LE(text.size(), vault_data::plain_text_size(database));
  // For a text of 1,000 bytes the estimate may be at most 1,500. A change to the format has to be
  // followed in plain_text_size, or one of these two bounds fails.
  EXPECT_LE(vault_data::plain_text_size(database), text.size() * 3 / 2);
}

}  // namespace
