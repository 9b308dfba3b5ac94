// The state document is written from the models: a document read and
// written back comes out byte for byte, with what this program does not know
// kept where it was, and a change rewrites only what it changed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "net/NetPcInfo.h"
#include "receive/ReceiveInfo.h"
#include "send/SendInfo.h"
#include "send/SendXml.h"
#include "share/SharePathInfo.h"
#include "sharedown/ShareDownControl.h"
#include "sharedown/ShareDownInfo.h"
#include "sharedown/ShareDownXml.h"
#include "store/StateSection.h"
#include "store/XmlDoc.h"

namespace {
// As this program saves it: both sections with every kind of list, and
// elements and attributes of another build ("x-…") at every level.
const char kDocument[] = R"(<?xml version="1.0"?>
<mw>
  <x-before keep="1">other build</x-before>
  <mfsi x-attr="s">
    <sril>
      <lc x-root="r">
        <srii>PC1:D:\In</srii>
        <srit>Network</srit>
        <sil>
          <lc>
            <sp>/src/a</sp>
            <if>-1</if>
            <ic>0</ic>
            <iz>0</iz>
            <zp />
            <fc>3</fc>
            <is>21474836480</is>
            <cs>7</cs>
            <st>3</st>
            <sv1>8</sv1>
            <sv2>0</sv2>
            <lst>46000.25</lst>
            <iatr>-1</iatr>
            <irtr>0</irtr>
            <irc>0</irc>
            <x-item>kept</x-item>
            <ifl>
              <lc>
                <ft>Mask</ft>
                <fv>*.txt</fv>
              </lc>
            </ifl>
            <bcl>
              <lc>
                <fp>/src/a/f</fp>
                <fs>100</fs>
                <ft>46000.5</ft>
                <pt>60</pt>
              </lc>
              <lc>
                <fp>/src/a/g</fp>
                <fs>5</fs>
                <ft>0</ft>
                <pt>1</pt>
              </lc>
            </bcl>
            <scll>
              <lc>
                <fp>f1</fp>
                <st>46001</st>
              </lc>
              <lc>
                <fp>f2</fp>
                <st>46002.125</st>
              </lc>
            </scll>
            <sicll>
              <lc>
                <fp>bad</fp>
              </lc>
            </sicll>
          </lc>
          <lc>
            <sp>/src/c</sp>
            <if>0</if>
            <ic>-1</ic>
            <iz>0</iz>
            <zp />
            <fc>0</fc>
            <is>0</is>
            <cs>0</cs>
            <lst>0</lst>
            <iatr>0</iatr>
            <irtr>0</irtr>
            <irc>0</irc>
            <bcl />
          </lc>
        </sil>
      </lc>
      <lc>
        <srii>/dest</srii>
        <srit>Local</srit>
        <sil>
          <lc>
            <sp>/src/b</sp>
            <if>0</if>
            <ic>0</ic>
            <iz>0</iz>
            <zp />
            <fc>-1</fc>
            <is>0</is>
            <cs>0</cs>
            <st>2</st>
            <sv1>1</sv1>
            <sv2>0</sv2>
            <lst>0</lst>
            <spt>/dest/b</spt>
          </lc>
        </sil>
      </lc>
    </sril>
    <sc>2</sc>
    <bs>
      <il>-1</il>
      <lt>0</lt>
      <lv>250</lv>
    </bs>
    <sfhl>
      <lc>
        <spl>
          <lc>
            <sp>/x</sp>
          </lc>
          <lc>
            <sp>/y</sp>
          </lc>
        </spl>
      </lc>
      <lc>
        <spl>
          <lc>
            <sp>/z</sp>
          </lc>
        </spl>
      </lc>
    </sfhl>
    <sdhl>
      <lc>
        <sdl>
          <lc>
            <sd>PC1:D:\In</sd>
          </lc>
        </sdl>
      </lc>
    </sdhl>
    <x-section>kept</x-section>
  </mfsi>
  <msdi>
    <sspl>
      <lc>
        <spt>/save/old</spt>
      </lc>
      <lc>
        <spt>/save/new</spt>
      </lc>
    </sspl>
    <sdl>
      <lc>
        <sp>D:\Share\a</sp>
        <op>PC1</op>
        <if>0</if>
        <ic>0</ic>
        <fc>3</fc>
        <fs>21474836480</fs>
        <cs>12</cs>
        <spt>/save/new/a</spt>
        <rdt>n</rdt>
        <sdcl>
          <lc x-entry="e">
            <fp>f</fp>
            <fs>100</fs>
            <ft>46000.5</ft>
            <pt>60</pt>
          </lc>
        </sdcl>
        <sdcll>
          <lc>
            <fp>f5</fp>
            <sdt>46005</sdt>
          </lc>
        </sdcll>
        <sdicll>
          <lc>
            <fp>bad1</fp>
          </lc>
          <lc>
            <fp>bad2</fp>
          </lc>
        </sdicll>
      </lc>
      <lc>
        <sp>/x</sp>
        <op>PC7</op>
      </lc>
      <lc>
        <sp>/local</sp>
        <op>My Computer</op>
        <if>-1</if>
        <ic>-1</ic>
        <fc>1</fc>
        <fs>9</fs>
        <cs>9</cs>
        <spt>/save/old/local</spt>
        <rdt>l</rdt>
      </lc>
    </sdl>
    <sdc>4</sdc>
    <rs>
      <il>-1</il>
      <lt>1</lt>
      <lv>2</lv>
    </rs>
    <sehl>
      <lc>
        <oid>PC1</oid>
        <fp>/e0</fp>
      </lc>
    </sehl>
  </msdi>
  <mfri>
    <nrc>7</nrc>
    <rril>
      <lc>
        <rp>/in</rp>
        <ril>
          <lc>
            <srp>D:\Data</srp>
            <oi>PC1</oi>
            <if>0</if>
            <ic>-1</ic>
            <icl>0</icl>
            <iz>-1</iz>
            <fc>3</fc>
            <is>25769803776</is>
            <cs>15</cs>
            <sp>/in/Data</sp>
            <rt>46000.5</rt>
            <ifr>-1</ifr>
          </lc>
          <lc>
            <srp>/s</srp>
            <oi>PC9</oi>
          </lc>
        </ril>
      </lc>
    </rril>
  </mfri>
  <mspi>
    <spl>
      <lc>
        <fp>/d/Music</fp>
        <if>0</if>
        <st>Network</st>
      </lc>
      <x-share />
      <lc>
        <fp>/d/Local</fp>
        <if>0</if>
        <st>Local</st>
      </lc>
    </spl>
  </mspi>
  <mnpi>
    <nph>
      <cn k="PCB">
        <pi>PCB</pi>
        <pn>beta</pn>
      </cn>
      <cn k="PCA" x-pc="a">
        <pi>PCA</pi>
        <pn>alpha</pn>
        <ip>10.1.1.1</ip>
        <pt>26000</pt>
        <ilc>0</ilc>
      </cn>
    </nph>
  </mnpi>
  <mnci>
    <st>ConnPc</st>
    <sv1>host.example</sv1>
    <sv2>8585</sv2>
    <ngl>
      <lc>
        <gn>team</gn>
        <pw>pw</pw>
      </lc>
    </ngl>
    <npcl />
  </mnci>
  <x-after />
</mw>
)";

// Reads in binary mode so that line endings are compared byte for byte.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Replaces only the first match. If the text is missing, it records a test failure and returns the
// text unchanged, so a stale expectation shows up as a named failure.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Writes kDocument as the state file, loads it, and creates every model before any section is
// read. The network data lives outside the models, so it is cleared explicitly.
class StateDocumentTest : public TStateFileTest {
 protected:
  void SetUp() override {
    TStateFileTest::SetUp();
    // Binary mode keeps the text exactly as written, with no newline translation.
    std::ofstream(MyXmlUtil::getXmlPath(), std::ios::binary) << kDocument;
    MyXmlUtil::LoadXml();
    CreateSendInfo();
    CreateShareDownInfo();
    CreateReceiveInfo();
    CreateSharePathInfo();
    ClearNetwork();
  }
  // Resets the computer table and the connection settings to "Local" with empty values. The inner
  // block ends the first access object before the second one is made.
  static void ClearNetwork() {
    {
      TNetPcAccess a;
      a.Hash().clear();
    }
    TNetworkConnAccess c;
    c.Info().NetworkGroupList.clear();
    c.Info().NetworkPcConnList.clear();
    c.Info().SelectType = "Local";
    c.Info().SelectValue1.clear();
    c.Info().SelectValue2.clear();
  }
  void TearDown() override {
    ClearNetwork();
    FreeSharePathInfo();
    FreeReceiveInfo();
    FreeShareDownInfo();
    ShareDownView::Clear();
    FreeSendInfo();
    TStateFileTest::TearDown();
  }
  // Each model reads its own section from the loaded document.
  void Read() {
    ReadSendXml();
    ReadShareDownXml();
    ReadReceiveXml();
    ReadSharePathXml();
    ReadNetPcXml();
    ReadNetworkModeXml();
    // Reading the computers changes no stored value: written here as if one had.
    for (const char* section : {"mnpi", "mnci"}) StateSections::MarkChanged(section);
  }
  // What the file holds after the models wrote their sections.
  std::string Saved() {
    // Stopping the change queue runs what was queued, so every marked section is in the document
    // before it is saved. A fresh queue then takes the place of the stopped one.
    MyXmlChange.load()->StopThread();
    delete MyXmlChange.exchange(new TMyXmlChange());
    EXPECT_TRUE(MyXmlSaveAutoApi::SaveNow());
    return ReadText(MyXmlUtil::getXmlPath());
  }
};

TEST_F(StateDocumentTest, ADocumentReadAndWrittenBackIsTheSameByteForByte) {
  // The document is first checked to equal the fixture text unchanged. If this holds, a later
  // mismatch comes from the models, not from how the fixture is formatted.
  ASSERT_EQ(MyXmlUtil::XmlText(), kDocument) << "the fixture is not in the saved form";
  Read();
  // Reading and writing back must keep every value and every "x-" element and attribute in place.
  EXPECT_EQ(Saved(), kDocument);
}

TEST_F(StateDocumentTest, AChangeRewritesOnlyWhatItChanged) {
  Read();
  // The id of the network receiver entry, as stored in its "srii".
  const std::string net = "PC1:D:\\In";
  SendInfoWrite::SetIsCompleted(net, "/src/a", true);
  SendInfoWrite::RemoveContinus(net, "/src/a", "/src/a/f");
  SendInfoWrite::AddCompletedLogs(net, "/src/a", {{"f3", TDateTime(46003)}});
  SendInfoWrite::RemoveItem(net, "/src/c");
  SendHistoryApi::AddFileHistory({"/x", "/y"});  // an equal entry moves to the front
  ShareDownInfoWrite::SetSpaceInfo("D:\\Share\\a", "PC1", 4, 21474836480, 20);
  ShareDownInfoWrite::RemoveItem("/local", kLocalOwner);
  ShareDownInfoWrite::SetIsCompleted("/x", "PC7", true);
  ShareExplorerHistoryApi::AddItem("PC2", "/e1");
  ReceiveInfoWrite::SetReceiveTime("/in", "/s", "PC9", TDateTime(46100));
  SharePathInfoWrite::RemoveItem("/d/Music");
  SharePathInfoWrite::AddItem("/d/new.txt", true, false);
  NetworkPcApi::SetSocketInfo("PCB", "10.1.1.2", true, "8585");
  NetworkConnApi::AddConnToPc("other.example", "8586");
  // The expected text is kDocument with one textual edit for each call above.
  std::string want = kDocument;
  // The first "<ic>0</ic>" in the document belongs to the "/src/a" item, the one SetIsCompleted
  // targets.
  want = Replaced(want, "<ic>0</ic>", "<ic>-1</ic>");
  want = Replaced(want, R"(              <lc>
                <fp>/src/a/f</fp>
                <fs>100</fs>
                <ft>46000.5</ft>
                <pt>60</pt>
              </lc>
)",
                  "");
  // The new completed log is appended after "f2", and its whole-number time 46003 is written
  // without a fraction.
  want = Replaced(want, R"(              </lc>
            </scll>)",
                  R"(              </lc>
              <lc>
                <fp>f3</fp>
                <st>46003</st>
              </lc>
            </scll>)");
  // Erases the "/src/c" item from its ten-space "<lc>" to the first ten-space "</lc>". A deeper
  // "</lc>" line also contains that text, so this is only right because "/src/c" holds no nested
  // entries ("<bcl />").
  size_t c = want.find("          <lc>\n            <sp>/src/c</sp>");
  size_t cEnd = want.find("          </lc>\n", c) + std::string("          </lc>\n").size();
  want.erase(c, cEnd - c);
  // The expected order puts the {"/z"} entry first and the {"/x", "/y"} entry after it, so the
  // equal entry is written last in the list.
  want = Replaced(want, R"(<sp>/x</sp>
          </lc>
          <lc>
            <sp>/y</sp>
          </lc>
        </spl>
      </lc>
      <lc>
        <spl>
          <lc>
            <sp>/z</sp>)",
                  R"(<sp>/z</sp>
          </lc>
        </spl>
      </lc>
      <lc>
        <spl>
          <lc>
            <sp>/x</sp>
          </lc>
          <lc>
            <sp>/y</sp>)");
  // The eight-space "<fs>" after "<fc>" occurs only in share-down items, so only the count of
  // "D:\\Share\\a" changes to 4. Its size stays as written.
  want = Replaced(want, "<fc>3</fc>\n        <fs>", "<fc>4</fc>\n        <fs>");
  want = Replaced(want, "<cs>12</cs>", "<cs>20</cs>");
  // An element that is absent in a sparse entry is inserted right after "<op>" when it is set. The
  // other missing elements stay absent.
  want = Replaced(want, R"(        <op>PC7</op>
)",
                  R"(        <op>PC7</op>
        <ic>-1</ic>
)");
  // As with "/src/c", the first six-space "</lc>" closes "/local" only because that entry has no
  // nested lists.
  size_t l = want.find("      <lc>\n        <sp>/local</sp>");
  want.erase(l, want.find("      </lc>\n", l) + std::string("      </lc>\n").size() - l);
  want = Replaced(want, R"(        <fp>/e0</fp>
      </lc>
)",
                  R"(        <fp>/e0</fp>
      </lc>
      <lc>
        <oid>PC2</oid>
        <fp>/e1</fp>
      </lc>
)");
  want = Replaced(want, R"(            <oi>PC9</oi>
)",
                  R"(            <oi>PC9</oi>
            <rt>46100</rt>
)");
  // Only the "/d/Music" entry goes; the "<x-share />" beside it stays where it was.
  want = Replaced(want, R"(      <lc>
        <fp>/d/Music</fp>
        <if>0</if>
        <st>Network</st>
      </lc>
)",
                  "");
  // The new file entry is appended after "/d/Local", with "if" -1 and kind "Network".
  want = Replaced(want, R"(        <st>Local</st>
      </lc>
)",
                  R"(        <st>Local</st>
      </lc>
      <lc>
        <fp>/d/new.txt</fp>
        <if>-1</if>
        <st>Network</st>
      </lc>
)");
  want = Replaced(want, R"(        <pn>beta</pn>
)",
                  R"(        <pn>beta</pn>
        <ip>10.1.1.2</ip>
        <pt>8585</pt>
)");
  // An empty "<npcl />" is expanded into a list holding the single new connection.
  want = Replaced(want, "    <npcl />\n", R"(    <npcl>
      <lc>
        <dm>other.example</dm>
        <pt>8586</pt>
      </lc>
    </npcl>
)");
  EXPECT_EQ(Saved(), want);
}
}  // namespace

namespace {
// The marks that make a section written: one made before its model attached
// again (a lazily made model attaches when first used) is kept, and a write
// dropped because no XML queue ran does not stop later ones.
TEST(StateSectionsTest, AMarkIsNeitherLostToAReattachNorToADroppedWrite) {
  // Counts how many times the writer runs for the test section.
  std::atomic<int> writes{0};
  auto writer = [&](pugi::xml_node) { ++writes; };
  // Takes the global queue out and leaves it null, so the next MarkChanged has nowhere to queue
  // its write.
  TMyXmlChange* none = MyXmlChange.exchange(nullptr);
  MyXmlUtil::IniXml();
  StateSections::Attach("x-test", writer);
  StateSections::MarkChanged("x-test");  // no queue: the queued write is dropped
  StateSections::Attach("x-test", writer);
  {
    // WriteChanged runs while the document lock is held.
    TXmlLockGuard lock;
    StateSections::WriteChanged();
  }
  EXPECT_EQ(writes, 1) << "the mark made before the second attach";
  // With a queue installed again, a new mark queues its own write.
  MyXmlChange = new TMyXmlChange();
  StateSections::MarkChanged("x-test");
  MyXmlChange.load()->StopThread();  // runs what was queued
  EXPECT_EQ(writes, 2) << "the mark after a dropped write queued a write of its own";
  // Puts back the original queue, detaches the test section and resets the document, so later
  // tests start without them.
  delete MyXmlChange.exchange(none);
  StateSections::Detach("x-test");
  XmlDocument().reset();
}
}  // namespace
