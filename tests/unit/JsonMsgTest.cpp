// The JSON text form of messages, reading defaults, envelopes, text lists and
// factory dispatch.
#include <gtest/gtest.h>

#include <cmath>

#include "core/DateTime.h"
#include "core/Json.h"
#include "core/Msg.h"

namespace {

TEST(JsonQuote, EscapeTable) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\b\""},
      {"C:/x", "\"C:\\/x\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x01", 1), "\"\\u0001\""},
      {"\x1f", "\"\\u001F\""},
      {std::string("\0", 1), "\"\\u0000\""},
      {"\x7f", "\"\x7f\""},
      {"文件传送", "\"文件传送\""},  // non-ASCII written unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(JsonUtil::Quote(c.in), c.out) << c.in;
}

// FloatToStr rounds to 15 significant digits and uses exponent form for large and small
// magnitudes, with an uppercase E, no plus sign and no padding: 123456789012345678 becomes
// 1.23456789012346E17.
TEST(FloatText, GeneralFormWithFifteenDigits) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {0, "0"},
      {41000.5, "41000.5"},
      {0.1, "0.1"},
      {-2.25, "-2.25"},
      {1e20, "1E20"},
      {1.5e-7, "1.5E-7"},
      {100, "100"},
      {123456789012345678.0, "1.23456789012346E17"},
      {1.0 / 3, "0.333333333333333"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.in), c.out) << c.in;
}

// A nested object whose single member appears inside its parent's JSON.
class TInner : public TJsonObject {
 public:
  std::string Name = "in";
  void DescribeJson(JsonProps& p) override { p.Add("Name", Name); }
};

class TBaseMsg : public TMsgBase {
 public:
  std::string PcID;
  void DescribeJson(JsonProps& p) override { p.Add("PcID", PcID); }
};

class TSampleMsg : public TBaseMsg {
 public:
  int32_t Count = 0;
  int64_t Size = 0;
  bool IsOnline = false;
  double Speed = 0;
  TDateTime StartTime;
  TInner Inner;
  // Left null. The expected text for this message has no Missing member, so a null AddObject
  // writes nothing.
  TInner* Missing = nullptr;
  std::string getMsgType() override { return "ps_sample"; }
  void DescribeJson(JsonProps& p) override {
    TBaseMsg::DescribeJson(p);  // root class members first
    p.Add("Count", Count);
    p.Add("Size", Size);
    p.Add("IsOnline", IsOnline);
    p.Add("Speed", Speed);
    p.Add("StartTime", StartTime);
    p.AddObject("Inner", &Inner);
    p.AddObject("Missing", Missing);
  }
};

// Every scalar is written as a JSON string: the bool as True, the TDateTime as its day number, and
// 5000000000 without truncation to 32 bits.
TEST(JsonWrite, MembersInDeclarationOrderAllValuesStrings) {
  TSampleMsg m;
  m.PcID = "AB12CD34";
  m.Count = 5;
  m.Size = 5000000000LL;
  m.IsOnline = true;
  m.Speed = 2.5;
  m.StartTime = TDateTime(41000.5);
  EXPECT_EQ(m.getMsgStr(),
            "{\"PcID\":\"AB12CD34\",\"Count\":\"5\",\"Size\":\"5000000000\",\"IsOnline\":\"True\","
            "\"Speed\":\"2.5\",\"StartTime\":\"41000.5\",\"Inner\":{\"Name\":\"in\"}}");
}

// getMsg puts MsgType first and the payload, quoted and escaped, as MsgStr. MsgUtil reads both
// members back out of the envelope.
TEST(JsonWrite, EnvelopeNestsThePayloadAsAString) {
  TSampleMsg m;
  m.PcID = "P";
  std::string env = m.getMsg();
  EXPECT_EQ(env.rfind("{\"MsgType\":\"ps_sample\",\"MsgStr\":\"{\\\"PcID\\\":\\\"P\\\",", 0), 0u)
      << env;
  EXPECT_EQ(MsgUtil::getMsgType(env), "ps_sample");
  EXPECT_EQ(MsgUtil::getMsgStr(env), m.getMsgStr());
  // A payload that is not JSON is carried as an ordinary string.
  EXPECT_EQ(MsgUtil::getMsg("ConnResult", "OK"), "{\"MsgType\":\"ConnResult\",\"MsgStr\":\"OK\"}");
}

// Quotes, slash, backslash, tab and non-ASCII text in a string all survive a write followed by
// SetMsgStr. So do a negative int, a 2^40 int64, a fraction and a date.
TEST(JsonRead, RoundTripsEveryValueType) {
  TSampleMsg a;
  a.PcID = "id \"quoted\" / back\\slash\ttab 中文";
  a.Count = -7;
  a.Size = 1LL << 40;
  a.IsOnline = true;
  a.Speed = 0.125;
  a.StartTime = TDateTime(45000.75);
  a.Inner.Name = "nested";
  TSampleMsg b;
  b.SetMsgStr(a.getMsgStr());
  EXPECT_EQ(b.PcID, a.PcID);
  EXPECT_EQ(b.Count, -7);
  EXPECT_EQ(b.Size, 1LL << 40);
  EXPECT_TRUE(b.IsOnline);
  EXPECT_DOUBLE_EQ(b.Speed, 0.125);
  EXPECT_DOUBLE_EQ(b.StartTime.Value, 45000.75);
  EXPECT_EQ(b.Inner.Name, "nested");
}

// Members absent from the object are reset rather than kept: PcID, Count and Size were all set
// before the read.
TEST(JsonRead, MissingMembersGiveZeroOrEmpty) {
  TSampleMsg m;
  m.PcID = "old";
  m.Count = 9;
  m.Size = 9;
  m.IsOnline = true;
  m.SetMsgStr("{\"IsOnline\":\"maybe\"}");
  EXPECT_EQ(m.PcID, "");
  EXPECT_EQ(m.Count, 0);
  EXPECT_EQ(m.Size, 0);
  EXPECT_TRUE(m.IsOnline);  // a text other than True/False leaves it unchanged
  m.SetMsgStr("{\"IsOnline\":\"False\",\"Count\":\"x\"}");
  EXPECT_FALSE(m.IsOnline);
  EXPECT_EQ(m.Count, 0);  // missing above set it to 0; "x" keeps that
}

// Day 41000.5 decodes to noon on 1 April 2012.
TEST(JsonRead, DateTimeTextAndUnreadableDateTime) {
  TSampleMsg m;
  m.SetMsgStr("{\"StartTime\":\"41000.5\"}");
  int y, mo, d, h, mi, s, ms;
  DateTimeUtil::Decode(m.StartTime, y, mo, d, h, mi, s, ms);
  EXPECT_EQ(std::vector<int>({y, mo, d, h, mi}), std::vector<int>({2012, 4, 1, 12, 0}));

  // An unreadable date is expected to come out as about now plus one day, with a tolerance of 120
  // seconds.
  double expected = DateTimeUtil::Now().Value + 1.0;
  m.SetMsgStr("{\"StartTime\":\"yesterday\"}");
  EXPECT_NEAR(m.StartTime.Value, expected, 2 * DateTimeUtil::OneSecond() * 60);
}

// Unlike an object with missing members, text that is not a complete object changes no member.
// This holds whether it is empty, an array, a string or cut short.
TEST(JsonRead, TextThatIsNotAnObjectKeepsInitialValues) {
  for (const char* text : {"", "not json", "[1,2]", "\"str\"", "{\"PcID\":"}) {
    TSampleMsg m;
    m.PcID = "keep";
    m.Count = 3;
    m.SetMsgStr(text);
    EXPECT_EQ(m.PcID, "keep") << text;
    EXPECT_EQ(m.Count, 3) << text;
  }
}

TEST(MsgUtilTest, EnvelopeMembersOfNonEnvelopes) {
  for (const char* text : {"", "x", "{\"MsgType\":\"a\"}", "[\"MsgStr\"]"})
    EXPECT_EQ(MsgUtil::getMsgStr(text), "") << text;
  EXPECT_EQ(MsgUtil::getMsgType("{}"), "");
}

// AddMsg adds <Split> only when the first text is non-empty. getMsgList drops empty pieces and
// leaves <Split_Two> inside a piece for getLevelTwoMsgList.
TEST(MsgUtilTest, AddMsgAndGetMsgList) {
  EXPECT_EQ(MsgUtil::AddMsg("", "a"), "a");
  EXPECT_EQ(MsgUtil::AddMsg("a", "b"), "a<Split>b");
  EXPECT_EQ(MsgUtil::AddLevelTwoMsg("a", "b"), "a<Split_Two>b");
  struct Case {
    std::string in;
    std::vector<std::string> out;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a<Split>b", {"a", "b"}},
      {"a<Split><Split>b", {"a", "b"}},
      {"<Split>a<Split>", {"a"}},
      {"<Split>", {}},
      {"a<Split_Two>b<Split>c", {"a<Split_Two>b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(MsgUtil::getMsgList(c.in), c.out) << c.in;
  auto outer = MsgUtil::getMsgList("x<Split_Two>y<Split>z");
  ASSERT_EQ(outer.size(), 2u);
  EXPECT_EQ(MsgUtil::getLevelTwoMsgList(outer[0]), (std::vector<std::string>{"x", "y"}));
}

// Update copies the received Value into the caller's string, which is how the tests see that a
// dispatched message ran.
class TCountingMsg : public TMsgBase {
 public:
  explicit TCountingMsg(std::string* seen) : seen_(seen) {}
  std::string Value;
  void DescribeJson(JsonProps& p) override { p.Add("Value", Value); }
  void Update() override { *seen_ = Value; }

 private:
  std::string* seen_;
};

// Counts each get call and returns null unless MsgType equals known_. This lets a factory match a
// type yet have no message for it.
class TTestFactory : public TMsgFactory {
 public:
  TTestFactory(std::string type, std::string known, std::string* seen)
      : TMsgFactory(std::move(type)), known_(std::move(known)), seen_(seen) {}
  std::unique_ptr<TMsgBase> get() override {
    ++asked;
    if (MsgType != known_) return nullptr;
    return std::make_unique<TCountingMsg>(seen_);
  }
  int asked = 0;

 private:
  std::string known_;
  std::string* seen_;
};

// DispatchMsg asks the first factory whose constructor type occurs in the message type. "sf_"
// occurs in "xsf_name", so sf is asked, returns null and the dispatch fails, while all is never
// asked.
TEST(MsgFactoryTest, SubstringMatchFirstFactoryWinsEvenWithoutAClass) {
  std::string seenSf, seenAll;
  TTestFactory sf("sf_", "sf_known", &seenSf);
  TTestFactory all("_", "xsf_name", &seenAll);  // would know the type, but comes second
  std::vector<TMsgFactory*> list{&sf, &all};

  EXPECT_TRUE(DispatchMsg(list, MsgUtil::getMsg("sf_known", "{\"Value\":\"v1\"}")));
  EXPECT_EQ(seenSf, "v1");

  EXPECT_FALSE(DispatchMsg(list, MsgUtil::getMsg("xsf_name", "{\"Value\":\"v2\"}")));
  EXPECT_EQ(sf.asked, 2);
  EXPECT_EQ(all.asked, 0);
  EXPECT_EQ(seenAll, "");

  // A type that no factory matches gives false, and so does text that is not an envelope.
  EXPECT_FALSE(DispatchMsg(list, MsgUtil::getMsg("nomatch", "{}")));
  EXPECT_FALSE(DispatchMsg(list, "not an envelope"));
}

// The garbage payload leaves Value at its initial empty string, yet Update still runs and
// overwrites "unset".
TEST(MsgFactoryTest, APayloadThatIsNotJsonStillRunsWithInitialValues) {
  std::string seen = "unset";
  TTestFactory sf("sf_", "sf_known", &seen);
  std::vector<TMsgFactory*> list{&sf};
  EXPECT_TRUE(DispatchMsg(list, MsgUtil::getMsg("sf_known", "garbage")));
  EXPECT_EQ(seen, "");
}

// Day 0 is 30 December 1899, and 1 January 1900 is day 2. TryStrToFloat accepts only '.' as the
// separator, while the AnySeparator form also accepts ','.
TEST(DateTimeTest, EncodeDecodeAndParsing) {
  EXPECT_DOUBLE_EQ(DateTimeUtil::Encode(1899, 12, 30).Value, 0);
  EXPECT_DOUBLE_EQ(DateTimeUtil::Encode(2012, 4, 1, 12).Value, 41000.5);
  EXPECT_DOUBLE_EQ(DateTimeUtil::Encode(1900, 1, 1).Value, 2);
  double v = 0;
  EXPECT_TRUE(TryStrToFloat("41000.5", v));
  EXPECT_FALSE(TryStrToFloat("41000,5", v));
  EXPECT_TRUE(TryStrToFloatAnySeparator("41000,5", v));
  EXPECT_DOUBLE_EQ(v, 41000.5);
  EXPECT_FALSE(TryStrToFloat("", v));
  EXPECT_FALSE(TryStrToFloat("1.2.3", v));
}

}  // namespace
