/*
 * Drives the XML DOM through its COM interfaces, as a client would: a document is created with
 * CoCreateInstance, filled from a stream or with loadXML, then queried and read node by node. The
 * Dom fixture initialises COM before a test and checks afterwards that objects and strings are
 * back in balance, so references must end inside the test body. Its static helpers turn
 * out-parameters and result codes into plain values that tests can compare, checking the code on
 * the way. DomExternal adds files holding a marker text, which shows whether something outside the
 * document was read.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "standin/base/trace.h"
#include "standin/base/unicode.h"
#include "standin/testing/test_controls.h"
#include "tests/conformance/dom_cases.h"
#include "tests/testing/platform_balance.h"
#include "tests/testing/scoped_bstr.h"
#include "tests/testing/trace_log.h"

namespace {

// An interface pointer released at the end of its scope.
template <typename T>
class Ref {
 public:
  Ref() = default;
  // Takes over the caller's reference without an AddRef, so the caller must not release the
  // pointer as well.
  explicit Ref(T* pointer) : pointer_(pointer) {}
  // A copy would release the same reference a second time.
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { Reset(); }

  void Reset() {
    if (pointer_) pointer_->Release();
    pointer_ = nullptr;
  }
  // For out-parameters: what is held is released first, so one Ref can serve several calls in a
  // row without leaking the earlier pointers.
  T** Out() {
    Reset();
    return &pointer_;
  }
  // For calls that take void**. The interface ID passed beside it must be the one of T, since
  // nothing here checks the type.
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  // Exchanges pointers without touching the reference counts; SiblingNames uses it to move on to
  // the next node.
  void Swap(Ref& other) { std::swap(pointer_, other.pointer_); }
  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  T* pointer_ = nullptr;
};

using testing_support::Bstr;

// Takes ownership of the string and frees it. The length comes from the BSTR itself, so embedded
// nulls survive, and a null BSTR gives an empty text.
std::u16string Take(BSTR bstr) {
  std::u16string text = bstr ? std::u16string(bstr, SysStringLen(bstr)) : std::u16string();
  SysFreeString(bstr);
  return text;
}

// Widens byte by byte, which is right for ASCII and for nothing beyond it.
std::u16string Utf16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Writes the byte order mark and then each unit in the chosen order: U+20AC becomes 20 AC in big
// endian and AC 20 in little endian. Units are not checked for pairing, so a test can write a lone
// surrogate.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    char high = static_cast<char>(unit >> 8);
    char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

// A stream over a copy of `bytes`, made as the system makes it.
IStream* StreamOver(std::string_view bytes) {
  // CreateStreamOnHGlobal needs a movable block, which has to be locked before its memory can be
  // written.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!block) return nullptr;
  if (!bytes.empty()) {
    void* data = GlobalLock(block);
    std::memcpy(data, bytes.data(), bytes.size());
    GlobalUnlock(block);
  }
  IStream* stream = nullptr;
  // TRUE hands the block to the stream, which frees it on its last release. When no stream was
  // made the block is still ours to free.
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) GlobalFree(block);
  return stream;
}

// A stream of our own: hands out at most `chunk` bytes per Read, and fails
// with `failure` once `failAfter` bytes have gone.
class TestStream final : public IStream {
 public:
  // With the default `failAfter` the position never gets that far, so `failure` plays no part.
  TestStream(std::string bytes, ULONG chunk, std::size_t failAfter = std::string::npos,
             HRESULT failure = S_OK)
      : bytes_(std::move(bytes)), chunk_(chunk), failAfter_(failAfter), failure_(failure) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The count is not kept because the tests hold the stream on the stack, where a Release must not
  // destroy it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override {
    ++reads;
    *read = 0;
    // Looked at before each read, so `failAfter` does not shorten a read that starts below it;
    // `chunk` sets how far that read can go.
    if (position_ >= failAfter_) return failure_;
    std::size_t count = std::min<std::size_t>({size, chunk_, bytes_.size() - position_});
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    *read = static_cast<ULONG>(count);
    // A short read is S_FALSE even with bytes left: at one byte per call, a request for more gets
    // S_FALSE each time. The reader has to go by the count to find the end.
    return count == size ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }

  int reads = 0;
  std::size_t position() const { return position_; }

 private:
  std::string bytes_;
  ULONG chunk_;
  std::size_t failAfter_;
  HRESULT failure_;
  std::size_t position_ = 0;
};

// Each test runs on a fresh machine with COM initialised, and checks that
// every object and BSTR it made is gone at the end.
class Dom : public ::testing::Test {
 protected:
  // The balance is reset before COM starts, so what the test makes is counted from zero. S_OK, not
  // S_FALSE, also shows that COM was not yet initialised on this thread.
  void SetUp() override {
    balance_.Reset();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  }
  // The references of the test body have gone out of scope by now; COM is closed first, and the
  // count is taken after that.
  void TearDown() override {
    CoUninitialize();
    balance_.ExpectBalanced();
  }

  // Hands the document out through a parameter because ASSERT_EQ returns from the function it
  // stands in, which must therefore be void.
  static void NewDocument(Ref<IXMLDOMDocument>* document) {
    ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IXMLDOMDocument, document->OutVoid()),
              S_OK);
  }

  // Loads `stream` the way the system does and hands out the document node.
  static HRESULT LoadStream(IStream* stream, Ref<IXMLDOMNode>* root) {
    // This reference ends with the function, so on success the node in `root` is what keeps the
    // document alive. On failure `root` is left as it was.
    Ref<IXMLDOMDocument> document;
    NewDocument(&document);
    Ref<IPersistStreamInit> persist;
    HRESULT hr = document->QueryInterface(IID_IPersistStreamInit, persist.OutVoid());
    if (FAILED(hr)) return hr;
    hr = persist->Load(stream);
    if (SUCCEEDED(hr)) document->QueryInterface(IID_IXMLDOMNode, root->OutVoid());
    return hr;
  }

  // The bytes go in raw, with no hint of their encoding.
  static HRESULT Load(std::string_view bytes, Ref<IXMLDOMNode>* root) {
    Ref<IStream> stream(StreamOver(bytes));
    if (!stream) return E_OUTOFMEMORY;
    return LoadStream(stream.get(), root);
  }

  // `found` is emptied before the call, so a miss cannot show the node of an earlier query. For
  // the same reason it must not be the reference that keeps `node` alive.
  static HRESULT Select(IXMLDOMNode* node, const WCHAR* query, Ref<IXMLDOMNode>* found) {
    Bstr text(query);
    return node->selectSingleNode(text, found->Out());
  }

  // The readers use EXPECT rather than ASSERT because they return a value; after a failure they
  // still give something to compare.
  static std::u16string NameOf(IXMLDOMNode* node) {
    BSTR name = nullptr;
    EXPECT_EQ(node->get_nodeName(&name), S_OK);
    return Take(name);
  }

  static DOMNodeType TypeOf(IXMLDOMNode* node) {
    DOMNodeType type = NODE_INVALID;
    EXPECT_EQ(node->get_nodeType(&type), S_OK);
    return type;
  }

  static std::u16string TextOf(IXMLDOMNode* node) {
    BSTR text = nullptr;
    EXPECT_EQ(node->get_text(&text), S_OK);
    return Take(text);
  }

  // The value of a node that has one; nothing (and S_FALSE, VT_NULL) otherwise.
  static std::optional<std::u16string> ValueOf(IXMLDOMNode* node) {
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = node->get_nodeValue(&value);
    if (hr == S_FALSE) {
      // VT_NULL owns nothing, so returning without VariantClear leaks nothing.
      EXPECT_EQ(V_VT(&value), VT_NULL);
      return std::nullopt;
    }
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(V_VT(&value), VT_BSTR);
    // The "?" stands for a value of an unexpected type, so that the caller's comparison fails too
    // and no wrong union member is read.
    std::u16string text = V_VT(&value) == VT_BSTR ? std::u16string(V_BSTR(&value)) : u"?";
    // Frees the BSTR that get_nodeValue allocated; it would otherwise upset the balance at the end
    // of the test.
    VariantClear(&value);
    return text;
  }

  // The attribute as the system reads one; nothing when it is absent.
  static std::optional<std::u16string> AttributeOf(IXMLDOMNode* node, const WCHAR* name) {
    Ref<IXMLDOMNamedNodeMap> map;
    HRESULT hr = node->get_attributes(map.Out());
    // Absence shows at two levels, both reported as nothing: a node that cannot have attributes
    // gives no map, and an element's map gives no item for an unknown name.
    if (hr == S_FALSE) {
      EXPECT_FALSE(map);
      return std::nullopt;
    }
    EXPECT_EQ(hr, S_OK);
    Bstr text(name);
    Ref<IXMLDOMNode> attribute;
    hr = map->getNamedItem(text, attribute.Out());
    if (hr == S_FALSE) {
      EXPECT_FALSE(attribute);
      return std::nullopt;
    }
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(TypeOf(attribute.get()), NODE_ATTRIBUTE);
    return ValueOf(attribute.get());
  }

  // The names of `node` and the nodes after it, as get_nextSibling walks them.
  static std::vector<std::u16string> SiblingNames(IXMLDOMNode* first) {
    std::vector<std::u16string> names;
    Ref<IXMLDOMNode> node;
    // Takes a reference of its own, so the walk can release nodes as it goes and leave the
    // caller's pointer valid.
    first->QueryInterface(IID_IXMLDOMNode, node.OutVoid());
    while (node) {
      names.push_back(NameOf(node.get()));
      Ref<IXMLDOMNode> next;
      HRESULT hr = node->get_nextSibling(next.Out());
      // The result code and the pointer must agree: S_OK with a node, S_FALSE at the end of the
      // list.
      EXPECT_EQ(hr, next ? S_OK : S_FALSE);
      // After the swap `next` holds the node just visited, and releases it at the end of this
      // round.
      node.Swap(next);
    }
    return names;
  }

  static std::vector<std::u16string> ChildNames(IXMLDOMNode* parent) {
    Ref<IXMLDOMNode> first;
    HRESULT hr = parent->get_firstChild(first.Out());
    EXPECT_EQ(hr, first ? S_OK : S_FALSE);
    return first ? SiblingNames(first.get()) : std::vector<std::u16string>();
  }

  // Declared before the balance, so it is built first and destroyed last.
  standin::ScopedTestMachine machine_;
  testing_support::PlatformBalance balance_;
};

using Names = std::vector<std::u16string>;

TEST_F(Dom, EncodingComesFromTheByteOrderMarkOrTheDeclaration) {
  // The last character lies above U+FFFF: in UTF-16 it is the surrogate pair D83C DFAE, in UTF-8
  // the four bytes F0 9F 8E AE. Together the three characters cover UTF-8 sequences of two, three
  // and four bytes.
  const std::u16string body = u"<r v=\"caf\u00e9 \u20ac \U0001F3AE\">x</r>";
  std::string utf8Body = "<r v=\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE\">x</r>";
  struct Case {
    const char* label;
    std::string bytes;
    std::u16string expected;
  };
  // Byte 0x80 tells the two single-byte encodings apart: windows-1252 makes it U+20AC, ISO-8859-1
  // leaves it at U+0080. Using one decoder for both would fail one of the cases.
  const Case cases[] = {
      {"UTF-8 without mark or declaration", utf8Body, u"caf\u00e9 \u20ac \U0001F3AE"},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8Body, u"caf\u00e9 \u20ac \U0001F3AE"},
      {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + utf8Body,
       u"caf\u00e9 \u20ac \U0001F3AE"},
      {"UTF-16 LE with mark", Utf16Bytes(body, false), u"caf\u00e9 \u20ac \U0001F3AE"},
      {"UTF-16 BE with mark", Utf16Bytes(body, true), u"caf\u00e9 \u20ac \U0001F3AE"},
      {"UTF-16 LE, declared",
       Utf16Bytes(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, false),
       u"caf\u00e9 \u20ac \U0001F3AE"},
      {"windows-1252 declared",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r v=\"caf\xE9 \x80 \x93\">x</r>",
       u"caf\u00e9 \u20ac \u201c"},
      {"ISO-8859-1 declared",
       "<?xml version='1.0' encoding='ISO-8859-1'?><r v=\"caf\xE9 \x80\">x</r>",
       u"caf\u00e9 \u0080"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    Ref<IXMLDOMNode> document;
    ASSERT_EQ(Load(test.bytes, &document), S_OK);
    Ref<IXMLDOMNode> root;
    ASSERT_EQ(Select(document.get(), W("/r"), &root), S_OK);
    EXPECT_EQ(AttributeOf(root.get(), W("v")), test.expected);
    EXPECT_EQ(TextOf(root.get()), u"x");
  }
}

TEST_F(Dom, DocumentsThatAreNotWellFormedFailToLoad) {
  // The "x" is no hex digit and so ends the escape; a letter from a to f in its place would become
  // part of the number.
  std::string loneHigh = Utf16Bytes(u"<r>\xD800x</r>", false);
  std::string loneLow = Utf16Bytes(u"<r>\xDC00x</r>", true);
  // In the first case C3 announces a two-byte sequence, but 28 is no continuation byte. In the
  // second, E2 82 lacks its third byte and meets "<" instead.
  const std::pair<const char*, std::string> cases[] = {
      {"bytes that are not UTF-8", "<r v=\"\xC3\x28\"/>"},
      {"a lead byte at the end", "<r>\xE2\x82</r>"},
      {"UTF-16 with an unpaired high surrogate", loneHigh},
      {"UTF-16 with an unpaired low surrogate", loneLow},
      {"an encoding nobody knows", "<?xml version=\"1.0\" encoding=\"x-no-such\"?><r/>"},
      {"UTF-16 declared over single bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>"},
      {"an unclosed element", "<r><a></r>"},
      {"two root elements", "<r/><s/>"},
      {"no element", "<?xml version=\"1.0\"?>"},
      {"text only", "hello"},
      {"an undeclared entity", "<r>&nope;</r>"},
      {"an undeclared prefix", "<p:r/>"},
      {"names differing in case", "<r></R>"},
  };
  for (const auto& [label, bytes] : cases) {
    SCOPED_TRACE(label);
    Ref<IXMLDOMNode> document;
    // The cause is not told apart: bad bytes, an unknown encoding and broken markup all give
    // E_FAIL, and no document is handed out.
    EXPECT_EQ(Load(bytes, &document), E_FAIL);
    EXPECT_FALSE(document);
  }
}

TEST_F(Dom, AFailedLoadLeavesTheDocumentEmpty) {
  Ref<IXMLDOMDocument> document;
  NewDocument(&document);
  Ref<IPersistStreamInit> persist;
  ASSERT_EQ(document->QueryInterface(IID_IPersistStreamInit, persist.OutVoid()), S_OK);
  {
    // The first load has to succeed, so that there is content for the failed one to remove.
    Ref<IStream> good(StreamOver("<r><a/></r>"));
    ASSERT_EQ(persist->Load(good.get()), S_OK);
  }
  Ref<IXMLDOMNode> node;
  ASSERT_EQ(Select(document.get(), W("/r/a"), &node), S_OK);
  {
    Ref<IStream> bad(StreamOver("<r><a/>"));
    EXPECT_EQ(persist->Load(bad.get()), E_FAIL);
  }
  Ref<IXMLDOMNode> gone;
  // S_FALSE and not a failure: the document still answers queries, it merely has nothing in it.
  EXPECT_EQ(Select(document.get(), W("/r/a"), &gone), S_FALSE);
  EXPECT_EQ(ChildNames(document.get()), Names{});
  // A node taken before keeps the tree it came from.
  EXPECT_EQ(NameOf(node.get()), u"a");
}

TEST_F(Dom, TheWholeStreamIsReadAndReadFailuresArePassedOn) {
  // Text follows the root element on purpose: a reader that stopped at "</r>" would leave the
  // position short of the end.
  const std::string bytes = "<r><a v=\"1\"/></r>  <!-- end -->  ";
  // One byte per read splits every token across reads.
  TestStream trickle(bytes, 1);
  Ref<IXMLDOMNode> document;
  ASSERT_EQ(LoadStream(&trickle, &document), S_OK);
  EXPECT_EQ(trickle.position(), bytes.size());
  Ref<IXMLDOMNode> a;
  ASSERT_EQ(Select(document.get(), W("//a"), &a), S_OK);
  EXPECT_EQ(AttributeOf(a.get(), W("v")), u"1");

  // Hands out "<r><" in one read or several and then fails. The stream's own code must come back,
  // not the E_FAIL that the cut-off text would give by itself.
  TestStream failing("<r><a/></r>", 4, 4, STG_E_INVALIDFUNCTION);
  Ref<IXMLDOMNode> none;
  EXPECT_EQ(LoadStream(&failing, &none), STG_E_INVALIDFUNCTION);
  EXPECT_FALSE(none);

  // A stream that ends at once is no read failure, but an empty text has no root element and does
  // not load.
  TestStream empty("", 16);
  EXPECT_EQ(LoadStream(&empty, &none), E_FAIL);
}

TEST_F(Dom, WhitespaceBetweenElementsIsNotPartOfTheDocument) {
  Ref<IXMLDOMNode> document;
  ASSERT_EQ(
      Load("<r>\r\n  <a/>\n\t<b> x </b>  <c xml:space=\"preserve\">  <d/></c>\n</r>\n", &document),
      S_OK);
  Ref<IXMLDOMNode> r;
  ASSERT_EQ(Select(document.get(), W("r"), &r), S_OK);
  // The line breaks and indents between the children have left no text nodes.
  EXPECT_EQ(ChildNames(r.get()), (Names{u"a", u"b", u"c"}));
  Ref<IXMLDOMNode> b;
  ASSERT_EQ(Select(r.get(), W("b"), &b), S_OK);
  EXPECT_EQ(ChildNames(b.get()), Names{u"#text"});
  Ref<IXMLDOMNode> text;
  ASSERT_EQ(b->get_firstChild(text.Out()), S_OK);
  // Text with something besides whitespace keeps its spaces in the node's value, while get_text on
  // the element trims them.
  EXPECT_EQ(ValueOf(text.get()), u" x ");
  EXPECT_EQ(TextOf(b.get()), u"x");
  Ref<IXMLDOMNode> c;
  ASSERT_EQ(Select(r.get(), W("c"), &c), S_OK);
  // xml:space="preserve" keeps the two spaces before d, which would be dropped without it.
  EXPECT_EQ(ChildNames(c.get()), (Names{u"#text", u"d"}));
}

TEST_F(Dom, CommentsAndOtherNodesAreSiblingsLikeElements) {
  Ref<IXMLDOMNode> document;
  ASSERT_EQ(Load("<Play>\n  <!-- the main task -->\n  <Primary/>\n  <?pi data?>\n"
                 "  <![CDATA[<raw>]]>\n  text &amp; more\n  <Task name=\"Two\"/>\n</Play>",
                 &document),
            S_OK);
  Ref<IXMLDOMNode> play;
  ASSERT_EQ(Select(document.get(), W("Play"), &play), S_OK);
  // The indents are gone, but the CDATA section and the text after it stay separate nodes.
  EXPECT_EQ(ChildNames(play.get()),
            (Names{u"#comment", u"Primary", u"pi", u"#cdata-section", u"#text", u"Task"}));

  Ref<IXMLDOMNode> comment;
  ASSERT_EQ(play->get_firstChild(comment.Out()), S_OK);
  EXPECT_EQ(TypeOf(comment.get()), NODE_COMMENT);
  EXPECT_EQ(ValueOf(comment.get()), u" the main task ");
  EXPECT_EQ(AttributeOf(comment.get(), W("name")), std::nullopt);
  Ref<IXMLDOMNode> primary;
  ASSERT_EQ(comment->get_nextSibling(primary.Out()), S_OK);
  EXPECT_EQ(NameOf(primary.get()), u"Primary");
  // The bare name selects the element, not the comment before it.
  Ref<IXMLDOMNode> selected;
  ASSERT_EQ(Select(play.get(), W("Primary"), &selected), S_OK);
  EXPECT_EQ(TypeOf(selected.get()), NODE_ELEMENT);

  Ref<IXMLDOMNode> firstText;
  // The CDATA section stands before the ordinary text, so it is the first node that text()
  // accepts.
  ASSERT_EQ(Select(play.get(), W("text()"), &firstText), S_OK);
  EXPECT_EQ(TypeOf(firstText.get()), NODE_CDATA_SECTION) << "text() takes CDATA too";
  Ref<IXMLDOMNode> pi, cdata, text;
  ASSERT_EQ(primary->get_nextSibling(pi.Out()), S_OK);
  EXPECT_EQ(TypeOf(pi.get()), NODE_PROCESSING_INSTRUCTION);
  EXPECT_EQ(ValueOf(pi.get()), u"data");
  ASSERT_EQ(pi->get_nextSibling(cdata.Out()), S_OK);
  EXPECT_EQ(TypeOf(cdata.get()), NODE_CDATA_SECTION);
  EXPECT_EQ(ValueOf(cdata.get()), u"<raw>");
  ASSERT_EQ(cdata->get_nextSibling(text.Out()), S_OK);
  EXPECT_EQ(TypeOf(text.get()), NODE_TEXT);
  // The entity does not split the text, and the line breaks around it stay because the node is not
  // whitespace only.
  EXPECT_EQ(ValueOf(text.get()), u"\n  text & more\n  ");
}

TEST_F(Dom, TheDocumentNodeAndTheDeclaration) {
  Ref<IXMLDOMNode> document;
  ASSERT_EQ(Load("<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"?>\n"
                 "<!-- before --><!DOCTYPE r><r>t</r><!-- after -->",
                 &document),
            S_OK);
  EXPECT_EQ(TypeOf(document.get()), NODE_DOCUMENT);
  EXPECT_EQ(NameOf(document.get()), u"#document");
  EXPECT_EQ(ValueOf(document.get()), std::nullopt);
  EXPECT_EQ(AttributeOf(document.get(), W("version")), std::nullopt);
  // The comments on either side of the root add nothing to the document's text.
  EXPECT_EQ(TextOf(document.get()), u"t");
  // "r" appears twice: first the document type, then the root element. The declaration leads the
  // list as a node named "xml".
  EXPECT_EQ(ChildNames(document.get()), (Names{u"xml", u"#comment", u"r", u"r", u"#comment"}));
  Ref<IXMLDOMNode> declaration;
  ASSERT_EQ(document->get_firstChild(declaration.Out()), S_OK);
  EXPECT_EQ(TypeOf(declaration.get()), NODE_PROCESSING_INSTRUCTION);
  EXPECT_EQ(ValueOf(declaration.get()),
            u"version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"");
  EXPECT_EQ(AttributeOf(declaration.get(), W("version")), u"1.0");
  EXPECT_EQ(AttributeOf(declaration.get(), W("encoding")), u"windows-1252");
  EXPECT_EQ(AttributeOf(declaration.get(), W("standalone")), u"yes");
  // The declaration's parts are looked up with case, as attributes are.
  EXPECT_EQ(AttributeOf(declaration.get(), W("Version")), std::nullopt);
  Ref<IXMLDOMNode> comment;
  ASSERT_EQ(Select(document.get(), W("comment()"), &comment), S_OK);
  EXPECT_EQ(ValueOf(comment.get()), u" before ");
  Ref<IXMLDOMNode> pi;
  EXPECT_EQ(Select(document.get(), W("pi()"), &pi), S_FALSE) << "the declaration is not selected";
  Ref<IXMLDOMNode> none;
  EXPECT_EQ(document->get_nextSibling(none.Out()), S_FALSE);
  EXPECT_FALSE(none);

  Ref<IXMLDOMNode> bare;
  ASSERT_EQ(Load("<?xml version='1.0'?><r/>", &bare), S_OK);
  Ref<IXMLDOMNode> shortDeclaration;
  ASSERT_EQ(bare->get_firstChild(shortDeclaration.Out()), S_OK);
  // The source has single quotes and the value double ones, so a test cannot expect the source
  // text back unchanged.
  EXPECT_EQ(ValueOf(shortDeclaration.get()), u"version=\"1.0\"");
  EXPECT_EQ(AttributeOf(shortDeclaration.get(), W("encoding")), std::nullopt);
  ASSERT_EQ(Load("<r/>", &bare), S_OK);
  // Without a declaration in the text none is made up: the root is the first child.
  EXPECT_EQ(ChildNames(bare.get()), Names{u"r"});
}

TEST_F(Dom, SelectionFollowsTheChainAtAnyDepth) {
  Ref<IXMLDOMNode> document;
  // Four elements named Primary stand at different places, each with an id that says where, so a
  // query that matches too loosely gives itself away.
  ASSERT_EQ(Load("<Outer><GameDefinitionFile><GameDefinition><ExtendedProperties><GameTasks>"
                 "<Primary id=\"under GameTasks\"/>"
                 "<Support><Primary id=\"under Support\"/></Support>"
                 "<Play><Task><Primary id=\"grandchild\"/></Task><Primary id=\"the one\"/></Play>"
                 "</GameTasks></ExtendedProperties></GameDefinition></GameDefinitionFile></Outer>",
                 &document),
            S_OK);
  Ref<IXMLDOMNode> primary;
  // Play is the one parent that fits the whole chain, and its direct child is wanted, not the
  // Primary inside Task that comes before it.
  ASSERT_EQ(Select(document.get(),
                   W("//GameDefinitionFile/GameDefinition/ExtendedProperties/"
                     "GameTasks/Play/Primary"),
                   &primary),
            S_OK);
  EXPECT_EQ(AttributeOf(primary.get(), W("id")), u"the one");

  // Absolute paths start at the document whatever node they are applied to.
  Ref<IXMLDOMNode> fromPrimary;
  ASSERT_EQ(Select(primary.get(), W("/Outer/GameDefinitionFile"), &fromPrimary), S_OK);
  EXPECT_EQ(NameOf(fromPrimary.get()), u"GameDefinitionFile");
  // The root element is Outer, and a single slash does not search below it.
  EXPECT_EQ(Select(document.get(), W("/GameDefinitionFile"), &fromPrimary), S_FALSE);

  Ref<IXMLDOMNode> play;
  ASSERT_EQ(Select(document.get(), W("//GameTasks/Play"), &play), S_OK);
  Ref<IXMLDOMNode> child;
  ASSERT_EQ(Select(play.get(), W("Primary"), &child), S_OK);
  EXPECT_EQ(AttributeOf(child.get(), W("id")), u"the one");
  ASSERT_EQ(Select(play.get(), W("Task/Primary"), &child), S_OK);
  EXPECT_EQ(AttributeOf(child.get(), W("id")), u"grandchild");
  // Both Primary elements below Play match at any depth; the one inside Task comes first in
  // document order.
  ASSERT_EQ(Select(play.get(), W(".//Primary"), &child), S_OK);
  EXPECT_EQ(AttributeOf(child.get(), W("id")), u"grandchild");
  ASSERT_EQ(Select(play.get(), W("*"), &child), S_OK);
  EXPECT_EQ(NameOf(child.get()), u"Task");
  // Goes up to GameTasks and down again through a sibling of Play.
  ASSERT_EQ(Select(play.get(), W("../Support/Primary"), &child), S_OK);
  EXPECT_EQ(AttributeOf(child.get(), W("id")), u"under Support");
  ASSERT_EQ(Select(play.get(), W("Primary/@id"), &child), S_OK);
  EXPECT_EQ(ValueOf(child.get()), u"the one");
  ASSERT_EQ(Select(play.get(), W("node()"), &child), S_OK);
  EXPECT_EQ(NameOf(child.get()), u"Task");

  const WCHAR* const misses[] = {
      W("//GameDefinitionFile/ExtendedProperties"),  // not a direct child
      W("//Support/Task"),
      W("//play/primary"),  // names are case-sensitive
      W("GameTasks"),       // not a child of Play
      W("Primary/FileTask"),
  };
  for (const WCHAR* query : misses) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(query)));
    Ref<IXMLDOMNode> found;
    // A path that parses but matches nothing gives S_FALSE; E_FAIL is kept for expressions that do
    // not parse.
    EXPECT_EQ(Select(play.get(), query, &found), S_FALSE);
    EXPECT_FALSE(found);
  }
}

// Also how the DOM's calls show in the trace: the expression as passed and
// S_FALSE for a selection that finds nothing.
TEST_F(Dom, AChainWithoutPrimaryUnderPlayIsNotFound) {
  // Starts before the load, so that the load's call is recorded as well.
  testing_support::TraceLog trace;
  Ref<IXMLDOMNode> document;
  ASSERT_EQ(Load("<GameDefinitionFile><GameDefinition><ExtendedProperties><GameTasks>"
                 "<Primary/><Support><Primary/></Support><Play><Task/></Play>"
                 "</GameTasks></ExtendedProperties></GameDefinition></GameDefinitionFile>",
                 &document),
            S_OK);
  Ref<IXMLDOMNode> primary;
  // Elements named Primary do exist, under GameTasks and Support, but not under Play, so a match
  // on the name alone would wrongly succeed.
  EXPECT_EQ(Select(document.get(),
                   W("//GameDefinitionFile/GameDefinition/ExtendedProperties/"
                     "GameTasks/Play/Primary"),
                   &primary),
            S_FALSE);
  EXPECT_FALSE(primary);
  EXPECT_EQ(trace.Calls("IPersistStreamInit::Load").size(), 1u);
  const auto selections = trace.Calls("IXMLDOMNode::selectSingleNode");
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_NE(selections[0].find("L\"//GameDefinitionFile/GameDefinition/ExtendedProperties/"
                               "GameTasks/Play/Primary\""),
            std::string::npos)
      << selections[0];
  // The last seven characters of the entry hold the result; S_FALSE is 1 and shows as 0x1.
  EXPECT_EQ(selections[0].substr(selections[0].size() - 7), ") = 0x1") << selections[0];
}

// Which node a query selects is the conformance program's
// (dom_cases::kSelections); here, the query of the document itself.
TEST_F(Dom, TheRootQuerySelectsTheDocument) {
  Ref<IXMLDOMNode> document;
  // The shared document is kept as UTF-16 and goes through the stream as UTF-8.
  ASSERT_EQ(Load(standin::Utf16ToUtf8(dom_cases::kOrderDocument), &document), S_OK);
  Ref<IXMLDOMNode> self;
  ASSERT_EQ(Select(document.get(), W("/"), &self), S_OK);
  EXPECT_EQ(TypeOf(self.get()), NODE_DOCUMENT);
}

TEST_F(Dom, NamesMatchAsWrittenWhateverTheNamespace) {
  Ref<IXMLDOMNode> document;
  ASSERT_EQ(Load("<GameDefinitionFile xmlns=\"urn:schemas-microsoft-com:GameDescription.v1\" "
                 "xmlns:p=\"urn:p\" p:flag=\"on\" flag=\"off\">"
                 "<GameDefinition><p:Task id=\"prefixed\"/><Task id=\"plain\"/></GameDefinition>"
                 "</GameDefinitionFile>",
                 &document),
            S_OK);
  Ref<IXMLDOMNode> node;
  ASSERT_EQ(Select(document.get(), W("//GameDefinitionFile/GameDefinition"), &node), S_OK);
  Ref<IXMLDOMNode> task;
  // The p:Task element comes first but is passed over, since the prefix is part of the name
  // compared.
  ASSERT_EQ(Select(node.get(), W("Task"), &task), S_OK);
  EXPECT_EQ(AttributeOf(task.get(), W("id")), u"plain");
  ASSERT_EQ(Select(node.get(), W("p:Task"), &task), S_OK);
  EXPECT_EQ(AttributeOf(task.get(), W("id")), u"prefixed");
  EXPECT_EQ(NameOf(task.get()), u"p:Task");
  // A prefix that the document never declares is no syntax error in a query; it simply matches no
  // name.
  EXPECT_EQ(Select(node.get(), W("q:Task"), &task), S_FALSE);

  Ref<IXMLDOMNode> root;
  ASSERT_EQ(Select(document.get(), W("GameDefinitionFile"), &root), S_OK);
  // Namespace declarations can be read by name like attributes, although libxml2 keeps them in a
  // list apart from the attributes.
  EXPECT_EQ(AttributeOf(root.get(), W("xmlns")), u"urn:schemas-microsoft-com:GameDescription.v1");
  EXPECT_EQ(AttributeOf(root.get(), W("xmlns:p")), u"urn:p");
  EXPECT_EQ(AttributeOf(root.get(), W("xmlns:q")), std::nullopt);
  EXPECT_EQ(AttributeOf(root.get(), W("p:flag")), u"on");
  EXPECT_EQ(AttributeOf(root.get(), W("flag")), u"off");
  Ref<IXMLDOMNamedNodeMap> map;
  ASSERT_EQ(root->get_attributes(map.Out()), S_OK);
  LONG length = 0;
  EXPECT_EQ(map->get_length(&length), S_OK);
  // Two namespace declarations and two ordinary attributes.
  EXPECT_EQ(length, 4);
  Bstr xmlnsName(W("xmlns:p"));
  Ref<IXMLDOMNode> declaration;
  ASSERT_EQ(map->getNamedItem(xmlnsName, declaration.Out()), S_OK);
  EXPECT_EQ(NameOf(declaration.get()), u"xmlns:p");
  EXPECT_EQ(TypeOf(declaration.get()), NODE_ATTRIBUTE);

  // By index: the namespace declarations, then the attributes, as written;
  // past either end, none.
  const std::u16string expected[] = {u"xmlns", u"xmlns:p", u"p:flag", u"flag"};
  for (LONG index = 0; index < length; ++index) {
    Ref<IXMLDOMNode> item;
    ASSERT_EQ(map->get_item(index, item.Out()), S_OK) << index;
    EXPECT_EQ(NameOf(item.get()), expected[index]);
    EXPECT_EQ(TypeOf(item.get()), NODE_ATTRIBUTE);
  }
  // One index below the first item and one just past the last.
  for (LONG outside : {LONG{-1}, length}) {
    Ref<IXMLDOMNode> item;
    EXPECT_EQ(map->get_item(outside, item.Out()), S_FALSE) << outside;
    EXPECT_FALSE(item);
  }
  EXPECT_EQ(map->get_item(0, nullptr), E_INVALIDARG);
}

// Which attributes are found by which name, and their values, are the
// conformance program's (dom_cases::kAttributes); here, the attribute node
// itself.
TEST_F(Dom, AnAttributeIsANodeOfItsOwn) {
  Ref<IXMLDOMNode> document;
  ASSERT_EQ(Load(standin::Utf16ToUtf8(dom_cases::kAttributeDocument), &document), S_OK);
  Ref<IXMLDOMNode> task;
  ASSERT_EQ(Select(document.get(), dom_cases::kAttributeElement, &task), S_OK);
  // An element has no value of its own, whatever its attributes hold.
  EXPECT_EQ(ValueOf(task.get()), std::nullopt);

  Ref<IXMLDOMNamedNodeMap> map;
  ASSERT_EQ(task->get_attributes(map.Out()), S_OK);
  Bstr path(W("path"));
  Ref<IXMLDOMNode> attribute;
  ASSERT_EQ(map->getNamedItem(path, attribute.Out()), S_OK);
  EXPECT_EQ(NameOf(attribute.get()), u"path");
  EXPECT_EQ(TextOf(attribute.get()), u"bin\\game.exe");
  Ref<IXMLDOMNode> none;
  // libxml2 chains an element's attributes as siblings; that chain must not show through the DOM.
  EXPECT_EQ(attribute->get_nextSibling(none.Out()), S_FALSE);
  Ref<IXMLDOMNamedNodeMap> noMap;
  // An attribute has no attributes, so there is no map at all, not an empty one.
  EXPECT_EQ(attribute->get_attributes(noMap.Out()), S_FALSE);
  EXPECT_FALSE(noMap);
}

TEST_F(Dom, ExponentialAndQuadraticEntityExpansionFailToLoad) {
  // Each level repeats the one below ten times, so l10 stands for 10^10 copies of "lol", about 30
  // billion characters, out of a document of a few hundred bytes.
  std::string laughs = "<!DOCTYPE l [<!ENTITY l0 \"lol\">";
  for (int level = 1; level <= 10; ++level) {
    laughs += "<!ENTITY l" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) laughs += "&l" + std::to_string(level - 1) + ";";
    laughs += "\">";
  }
  std::string inText = laughs + "]><l>&l10;</l>";
  std::string inAttribute = laughs + "]><l v=\"&l10;\"/>";
  // No nesting here: 100,000 references to a text of 100,000 characters would make 10^10
  // characters out of some 400 KB. A bound on nesting depth alone would not catch it.
  std::string quadratic = "<!DOCTYPE q [<!ENTITY e \"" + std::string(100000, 'a') + "\">]><q>";
  for (int i = 0; i < 100000; ++i) quadratic += "&e;";
  quadratic += "</q>";
  // References in text and in an attribute value are both tried, since either place can trigger
  // the expansion.
  for (const std::string* bytes : {&inText, &inAttribute, &quadratic}) {
    Ref<IXMLDOMNode> document;
    EXPECT_EQ(Load(*bytes, &document), E_FAIL);
    EXPECT_FALSE(document);
  }
}

// A file of the test's own with a marker that must never reach a document.
class DomExternal : public Dom {
 protected:
  void SetUp() override {
    Dom::SetUp();
    secret_ = machine_.folder() + "/secret.txt";
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // test loads anything.
    std::ofstream(secret_) << "SECRET-MARKER";
    dtd_ = machine_.folder() + "/secret.dtd";
    // Declares the entity m, so "&m;" in a document would turn into the marker if this DTD were
    // read.
    std::ofstream(dtd_) << "<!ENTITY m \"SECRET-MARKER\">";
  }

  // Loads `bytes`; either the load fails or the marker is nowhere in it.
  void ExpectNothingRead(const std::string& bytes) {
    SCOPED_TRACE(bytes);
    Ref<IXMLDOMNode> document;
    HRESULT hr = Load(bytes, &document);
    // Looks for the marker before the result is judged, so that a load that wrongly succeeds also
    // reports whether the text came in.
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(TextOf(document.get()).find(u"SECRET"), std::u16string::npos);
    }
    EXPECT_EQ(hr, E_FAIL) << "a document that needs an outside resource does not load";
  }

  std::string secret_;
  std::string dtd_;
};

TEST_F(DomExternal, LocalFilesAreNeverRead) {
  // The same file is named first as a URL and then as a plain path, because the two forms can take
  // different ways to a loader.
  ExpectNothingRead("<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret_ + "\">]><r>&e;</r>");
  ExpectNothingRead("<!DOCTYPE r [<!ENTITY e SYSTEM \"" + secret_ + "\">]><r>&e;</r>");
  ExpectNothingRead("<!DOCTYPE r [<!ENTITY e SYSTEM \"/etc/passwd\">]><r>&e;</r>");
  // The document uses the internal entity f, whose replacement text in turn refers to the external
  // e.
  ExpectNothingRead("<!DOCTYPE r [<!ENTITY e SYSTEM \"" + secret_ +
                    "\"><!ENTITY f \"[&e;]\">]><r>&f;</r>");
  // A parameter entity pulls in the DTD from within the internal subset; the next case names the
  // same file as the external subset.
  ExpectNothingRead("<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + dtd_ + "\"> %p;]><r>&m;</r>");
  ExpectNothingRead("<!DOCTYPE r SYSTEM \"" + dtd_ + "\"><r>&m;</r>");
  // Declared but never used, an external entity does no harm.
  Ref<IXMLDOMNode> document;
  EXPECT_EQ(Load("<!DOCTYPE r [<!ENTITY e SYSTEM \"" + secret_ + "\">]><r>plain</r>", &document),
            S_OK);
}

TEST_F(DomExternal, TheNetworkIsNeverUsed) {
  // Non-blocking, so that the accept at the end fails at once when nobody has connected, where a
  // blocking socket would wait for ever.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0, which lets the system pick a free one; getsockname reads it back for the
  // URL.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // From here the system completes connections by itself and queues them, so one made during a
  // load is still there for the accept below.
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t size = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

  ExpectNothingRead("<!DOCTYPE r [<!ENTITY e SYSTEM \"" + url + "\">]><r>&e;</r>");
  ExpectNothingRead("<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><r/>");
  ExpectNothingRead("<!DOCTYPE r SYSTEM \"" + url + "\"><r>&m;</r>");
  EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "something connected";
  close(listener);
}

TEST_F(DomExternal, OtherUsersOfLibxml2KeepTheirEntityLoader) {
  Ref<IXMLDOMNode> document;
  ASSERT_EQ(Load("<r/>", &document), S_OK);  // the DOM has set up libxml2
  std::string file = machine_.folder() + "/other.xml";
  // The relative name is resolved against the file's own folder, where SetUp put the marker file.
  std::ofstream(file) << "<!DOCTYPE r [<!ENTITY e SYSTEM \"secret.txt\">]><r>&e;</r>";
  // XML_PARSE_NOENT makes libxml2 replace the entity with its text, so the marker shows up as
  // content if this caller's loader still works.
  xmlDocPtr other = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NOENT | XML_PARSE_NOERROR);
  ASSERT_NE(other, nullptr);
  xmlChar* content = xmlNodeGetContent(xmlDocGetRootElement(other));
  EXPECT_STREQ(reinterpret_cast<const char*>(content), "SECRET-MARKER");
  // xmlNodeGetContent returns a copy that the caller has to free.
  xmlFree(content);
  xmlFreeDoc(other);
}

TEST_F(Dom, DepthAndSizeAreBounded) {
  std::string deep;
  // Depth within the bound, to show that the limit does not hit documents of reasonable nesting.
  for (int i = 0; i < 200; ++i) deep += "<a>";
  deep += "<leaf/>";
  for (int i = 0; i < 200; ++i) deep += "</a>";
  Ref<IXMLDOMNode> document;
  ASSERT_EQ(Load(deep, &document), S_OK);
  Ref<IXMLDOMNode> leaf;
  // The innermost of the 200 elements is the one with a leaf child, so the search has to go all
  // the way down.
  EXPECT_EQ(Select(document.get(), W("//a/leaf"), &leaf), S_OK);

  std::string tooDeep;
  // Well formed, so the depth is the one reason for it to fail.
  for (int i = 0; i < 100000; ++i) tooDeep += "<a>";
  for (int i = 0; i < 100000; ++i) tooDeep += "</a>";
  Ref<IXMLDOMNode> none;
  EXPECT_EQ(Load(tooDeep, &none), E_FAIL);

  // 10 MiB in one attribute passes libxml2's bound on a text: it fails cleanly.
  std::string huge = "<r v=\"" + std::string(10 * 1024 * 1024, 'v') + "\"/>";
  EXPECT_EQ(Load(huge, &none), E_FAIL);
  // 4,194,304 characters against 10,485,760 above: a large value inside the bound must arrive
  // whole, not cut short.
  std::string large = "<r v=\"" + std::string(4 * 1024 * 1024, 'v') + "\"/>";
  Ref<IXMLDOMNode> loaded;
  ASSERT_EQ(Load(large, &loaded), S_OK);
  Ref<IXMLDOMNode> r;
  ASSERT_EQ(Select(loaded.get(), W("r"), &r), S_OK);
  std::optional<std::u16string> value = AttributeOf(r.get(), W("v"));
  ASSERT_TRUE(value);
  // The value is plain ASCII, so bytes and UTF-16 units come to the same number.
  EXPECT_EQ(value->size(), 4u * 1024 * 1024);
}

TEST_F(Dom, LoadXmlTakesUtf16Text) {
  Ref<IXMLDOMDocument> document;
  NewDocument(&document);
  VARIANT_BOOL ok = VARIANT_FALSE;
  // The declared UTF-8 is not true of this text. Applying it would spoil the characters in the
  // attribute, yet the declaration keeps the name for reading.
  Bstr good(W("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"\u00e9\u20ac\">t</r>"));
  ASSERT_EQ(document->loadXML(good, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  Ref<IXMLDOMNode> r;
  ASSERT_EQ(Select(document.get(), W("r"), &r), S_OK);
  EXPECT_EQ(AttributeOf(r.get(), W("a")), u"\u00e9\u20ac");
  EXPECT_EQ(ChildNames(document.get()), (Names{u"xml", u"r"}));
  Ref<IXMLDOMNode> declaration;
  ASSERT_EQ(document->get_firstChild(declaration.Out()), S_OK);
  EXPECT_EQ(ValueOf(declaration.get()), u"version=\"1.0\" encoding=\"UTF-8\"");

  // The text is UTF-16 whatever the declaration names.
  Bstr declaredUtf16(W("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\u20ac</r>"));
  ASSERT_EQ(document->loadXML(declaredUtf16, &ok), S_OK);
  ASSERT_EQ(Select(document.get(), W("r"), &r), S_OK);
  EXPECT_EQ(TextOf(r.get()), u"\u20ac");

  // Written as an array because a lone surrogate cannot be given as a universal character name;
  // the final 0 ends the string for Bstr.
  const WCHAR loneSurrogate[] = {u'<', u'r', u'>', 0xD800, u'<', u'/', u'r', u'>', 0};
  for (const WCHAR* text : {W("<r>"), W(""), loneSurrogate}) {
    Bstr bad(text);
    // Set to true first, so that finding it false proves the call wrote it.
    ok = VARIANT_TRUE;
    EXPECT_EQ(document->loadXML(bad, &ok), S_FALSE);
    EXPECT_EQ(ok, VARIANT_FALSE);
    // On the first round the document still held the r loaded above, so this also shows that a
    // failed loadXML clears earlier content.
    EXPECT_EQ(ChildNames(document.get()), Names{});
  }
  ok = VARIANT_TRUE;
  // A null text counts as one that does not parse, unlike a null result pointer, which is an
  // invalid argument.
  EXPECT_EQ(document->loadXML(nullptr, &ok), S_FALSE);
  EXPECT_EQ(ok, VARIANT_FALSE);
}

TEST_F(Dom, ANodeKeepsItsDocumentAlive) {
  // Compared with later counts, so the test does not depend on how many objects exist at the
  // start.
  long before = standin::LiveObjectCount();
  Ref<IXMLDOMNode> task;
  {
    Ref<IXMLDOMNode> document;
    ASSERT_EQ(Load("<Play><Primary/><Task name=\"Two\"><FileTask path=\"x.exe\"/></Task></Play>",
                   &document),
              S_OK);
    ASSERT_EQ(Select(document.get(), W("/Play/Task"), &task), S_OK);
  }
  // The test's own reference to the document ended with the block, so the second object lives on
  // through the node alone.
  EXPECT_EQ(standin::LiveObjectCount(), before + 2) << "the node and its document";
  Ref<IXMLDOMNode> file;
  ASSERT_EQ(Select(task.get(), W("FileTask"), &file), S_OK);
  EXPECT_EQ(AttributeOf(file.get(), W("path")), u"x.exe");
  Ref<IXMLDOMNode> root;
  ASSERT_EQ(Select(task.get(), W("/"), &root), S_OK);
  EXPECT_EQ(TypeOf(root.get()), NODE_DOCUMENT);
  // Released by hand, because the count is checked before these go out of scope.
  root.Reset();
  file.Reset();
  task.Reset();
  EXPECT_EQ(standin::LiveObjectCount(), before);
}

TEST_F(Dom, QueryInterfaceAnswersForWhatEachObjectIs) {
  Ref<IXMLDOMDocument> document;
  NewDocument(&document);
  Ref<IUnknown> fromDocument, fromPersist;
  Ref<IPersistStreamInit> persist;
  ASSERT_EQ(document->QueryInterface(IID_IPersistStreamInit, persist.OutVoid()), S_OK);
  ASSERT_EQ(document->QueryInterface(IID_IUnknown, fromDocument.OutVoid()), S_OK);
  ASSERT_EQ(persist->QueryInterface(IID_IUnknown, fromPersist.OutVoid()), S_OK);
  // COM asks for the same IUnknown pointer from every interface of an object; clients compare
  // these pointers to see whether two are one object.
  EXPECT_EQ(fromDocument.get(), fromPersist.get()) << "one identity";
  Ref<IXMLDOMNode> node;
  ASSERT_EQ(persist->QueryInterface(IID_IXMLDOMNode, node.OutVoid()), S_OK);

  Ref<IStream> stream;
  EXPECT_EQ(document->QueryInterface(IID_IStream, stream.OutVoid()), E_NOINTERFACE);
  EXPECT_FALSE(stream);
  // QueryInterface answers a null out-pointer with E_POINTER, where the DOM's own methods use
  // E_INVALIDARG.
  EXPECT_EQ(document->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  VARIANT_BOOL ok;
  Bstr xml(W("<r a=\"1\"/>"));
  ASSERT_EQ(document->loadXML(xml, &ok), S_OK);
  Ref<IXMLDOMNode> r;
  ASSERT_EQ(Select(document.get(), W("r"), &r), S_OK);
  Ref<IXMLDOMDocument> notADocument;
  // The element r is a node of the document but not the document, and does not offer its
  // interface.
  EXPECT_EQ(r->QueryInterface(IID_IXMLDOMDocument, notADocument.OutVoid()), E_NOINTERFACE);
  Ref<IUnknown> unknown;
  EXPECT_EQ(r->QueryInterface(IID_IUnknown, unknown.OutVoid()), S_OK);
  Ref<IXMLDOMNamedNodeMap> map;
  ASSERT_EQ(r->get_attributes(map.Out()), S_OK);
  Ref<IXMLDOMNamedNodeMap> again;
  EXPECT_EQ(map->QueryInterface(IID_IXMLDOMNamedNodeMap, again.OutVoid()), S_OK);
  EXPECT_EQ(map->QueryInterface(IID_IXMLDOMNode, unknown.OutVoid()), E_NOINTERFACE);
}

TEST_F(Dom, MissingArgumentsAreRefused) {
  Ref<IXMLDOMNode> document;
  ASSERT_EQ(Load("<r a=\"1\"/>", &document), S_OK);
  Ref<IXMLDOMNode> r;
  ASSERT_EQ(Select(document.get(), W("r"), &r), S_OK);
  Ref<IXMLDOMNamedNodeMap> map;
  ASSERT_EQ(r->get_attributes(map.Out()), S_OK);
  Bstr name(W("a"));
  // The document and an element are both put through the list, since they need not share code for
  // each call.
  for (IXMLDOMNode* node : {document.get(), r.get()}) {
    EXPECT_EQ(node->get_nodeName(nullptr), E_INVALIDARG);
    EXPECT_EQ(node->get_nodeValue(nullptr), E_INVALIDARG);
    EXPECT_EQ(node->get_nodeType(nullptr), E_INVALIDARG);
    EXPECT_EQ(node->get_firstChild(nullptr), E_INVALIDARG);
    EXPECT_EQ(node->get_nextSibling(nullptr), E_INVALIDARG);
    EXPECT_EQ(node->get_attributes(nullptr), E_INVALIDARG);
    EXPECT_EQ(node->get_text(nullptr), E_INVALIDARG);
    // The name is a valid expression, so the missing out-pointer is the one thing wrong here.
    EXPECT_EQ(node->selectSingleNode(name, nullptr), E_INVALIDARG);
    Ref<IXMLDOMNode> found;
    EXPECT_EQ(node->selectSingleNode(nullptr, found.Out()), E_INVALIDARG);
  }
  EXPECT_EQ(map->getNamedItem(name, nullptr), E_INVALIDARG);
  Ref<IXMLDOMNode> item;
  EXPECT_EQ(map->getNamedItem(nullptr, item.Out()), E_INVALIDARG);
  EXPECT_EQ(map->get_length(nullptr), E_INVALIDARG);
  Ref<IXMLDOMDocument> fresh;
  NewDocument(&fresh);
  Ref<IPersistStreamInit> persist;
  ASSERT_EQ(fresh->QueryInterface(IID_IPersistStreamInit, persist.OutVoid()), S_OK);
  EXPECT_EQ(persist->Load(nullptr), E_INVALIDARG);
  EXPECT_EQ(fresh->loadXML(name, nullptr), E_INVALIDARG);
}

TEST_F(Dom, ExpressionsOutsideTheLanguageFail) {
  Ref<IXMLDOMNode> document;
  ASSERT_EQ(Load("<r><a/></r>", &document), S_OK);
  // Among these, "r/", "r//" and "r/@" lack a last step, "r/a b" has text left after a complete
  // path, "p:" has no local part, and "1r" starts with a digit.
  for (const WCHAR* query : {W(""), W("  "), W("r/"), W("//"), W("r//"), W("r[1]"), W("r|a"),
                             W("last()"), W("@text()"), W("processing-instruction('x')"),
                             W("child::r"), W("r/a b"), W("p:"), W("1r"), W("r/@"), W("$x")}) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(query)));
    Ref<IXMLDOMNode> found;
    // E_FAIL tells a bad expression from one that finds nothing, which gives S_FALSE.
    EXPECT_EQ(Select(document.get(), query, &found), E_FAIL);
    EXPECT_FALSE(found);
  }
  Ref<IXMLDOMNode> spaced;
  // Spaces around slashes and names are part of the language.
  EXPECT_EQ(Select(document.get(), W(" / r / a "), &spaced), S_OK);
}

TEST_F(Dom, ArmedFaultsFailTheCallsTheSystemMakes) {
  Ref<IXMLDOMNode> document;
  ASSERT_EQ(Load("<r a=\"1\"><b/></r>", &document), S_OK);
  Ref<IXMLDOMNode> r;
  ASSERT_EQ(Select(document.get(), W("r"), &r), S_OK);
  Ref<IXMLDOMNamedNodeMap> map;
  ASSERT_EQ(r->get_attributes(map.Out()), S_OK);
  Bstr a(W("a"));
  Ref<IXMLDOMNode> attribute;
  ASSERT_EQ(map->getNamedItem(a, attribute.Out()), S_OK);
  // Cast because the constant does not fit a signed 32-bit integer as written.
  const HRESULT armed = static_cast<HRESULT>(0x8007000E);

  // Each call gives its result and whether it handed out nothing (no node,
  // no map, an empty value, no interface, an empty document, no name).
  using Call = std::function<HRESULT(bool* empty)>;
  const Call select = [&](bool* empty) {
    Ref<IXMLDOMNode> out;
    HRESULT hr = Select(document.get(), W("r"), &out);
    *empty = !out;
    return hr;
  };
  const Call nextSibling = [&](bool* empty) {
    Ref<IXMLDOMNode> out;
    // The root is the last node of the document, so without a fault this gives S_FALSE; the table
    // expects that once the fault is spent.
    HRESULT hr = r->get_nextSibling(out.Out());
    *empty = !out;
    return hr;
  };
  const Call attributes = [&](bool* empty) {
    Ref<IXMLDOMNamedNodeMap> out;
    HRESULT hr = r->get_attributes(out.Out());
    *empty = !out;
    return hr;
  };
  const Call namedItem = [&](bool* empty) {
    Ref<IXMLDOMNode> out;
    HRESULT hr = map->getNamedItem(a, out.Out());
    *empty = !out;
    return hr;
  };
  const Call nodeValue = [&](bool* empty) {
    VARIANT value;
    // Starts as VT_EMPTY, so a call that stores no value is seen as empty.
    VariantInit(&value);
    HRESULT hr = attribute->get_nodeValue(&value);
    *empty = V_VT(&value) == VT_EMPTY;
    VariantClear(&value);
    return hr;
  };
  // Loading and the interface query before it, on a fresh document.
  const Call queryPersist = [&](bool* empty) {
    // A new document for each call, so the second call does not see what the first one left
    // behind.
    Ref<IXMLDOMDocument> fresh;
    NewDocument(&fresh);
    Ref<IPersistStreamInit> persist;
    HRESULT hr = fresh->QueryInterface(IID_IPersistStreamInit, persist.OutVoid());
    *empty = !persist;
    return hr;
  };
  const Call load = [&](bool* empty) {
    Ref<IXMLDOMDocument> fresh;
    NewDocument(&fresh);
    Ref<IPersistStreamInit> persist;
    EXPECT_EQ(fresh->QueryInterface(IID_IPersistStreamInit, persist.OutVoid()), S_OK);
    // `empty` stays false here, so the row fails its check instead of passing unnoticed.
    if (!persist) return E_NOINTERFACE;
    Ref<IStream> stream(StreamOver("<r/>"));
    HRESULT hr = persist->Load(stream.get());
    *empty = ChildNames(fresh.get()) == Names{};
    return hr;
  };
  // An allocation that fails inside a call.
  const Call nodeName = [&](bool* empty) {
    // A marker that is neither null nor a string: it shows whether the failing call really set the
    // name to null.
    BSTR name = reinterpret_cast<BSTR>(1);
    HRESULT hr = r->get_nodeName(&name);
    *empty = name == nullptr;
    // Freed after success alone; otherwise `name` could still be the marker, which was never
    // allocated.
    if (hr == S_OK) SysFreeString(name);
    return hr;
  };

  // Wraps the code in a function of the site, so that failures with different codes fit the same
  // `arm` column as the other faults.
  const auto fail = [](HRESULT code) {
    return [code](const char* site) { standin::InjectFault(site, code); };
  };
  const auto noResult = [](const char* site) { standin::InjectNoInterface(site); };
  const auto outOfMemory = [](const char* site) { standin::InjectOutOfMemory(site); };
  const struct {
    const char* site;
    const char* fault;
    std::function<void(const char*)> arm;
    // Points at the local functions above instead of copying them.
    const Call* call;
    // What the first call must return while the fault is armed. For the "no node" and "no value"
    // rows this is S_OK, with nothing handed out.
    HRESULT result;
    HRESULT spent;  // the same call once the fault is spent
  } rows[] = {
      {"IXMLDOMNode::selectSingleNode", "failure", fail(armed), &select, armed, S_OK},
      // Success without a result: no node, or a value that is not a string.
      {"IXMLDOMNode::selectSingleNode", "no node", noResult, &select, S_OK, S_OK},
      {"IXMLDOMNode::get_nextSibling", "failure", fail(E_FAIL), &nextSibling, E_FAIL, S_FALSE},
      {"IXMLDOMNode::get_attributes", "failure", fail(armed), &attributes, armed, S_OK},
      {"IXMLDOMNamedNodeMap::getNamedItem", "failure", fail(armed), &namedItem, armed, S_OK},
      {"IXMLDOMNode::get_nodeValue", "failure", fail(armed), &nodeValue, armed, S_OK},
      {"IXMLDOMNode::get_nodeValue", "no value", noResult, &nodeValue, S_OK, S_OK},
      {"IXMLDOMDocument::QueryInterface", "failure", fail(E_NOINTERFACE), &queryPersist,
       E_NOINTERFACE, S_OK},
      {"IPersistStreamInit::Load", "failure", fail(armed), &load, armed, S_OK},
      {"SysAllocStringLen", "out of memory", outOfMemory, &nodeName, E_OUTOFMEMORY, S_OK},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.site) + ": " + row.fault);
    row.arm(row.site);
    bool empty = false;
    EXPECT_EQ((*row.call)(&empty), row.result);
    EXPECT_TRUE(empty) << "a faulted call hands out nothing";
    // One call only: the next one goes through.
    EXPECT_EQ((*row.call)(&empty), row.spent);
    // Keeps a fault that did not go off from hitting the next row.
    standin::ClearFaults();
  }
}

TEST_F(Dom, DocumentsLoadOnSeveralThreadsAtOnce) {
  std::string secret = machine_.folder() + "/secret.txt";
  std::ofstream(secret) << "SECRET-MARKER";
  std::vector<std::thread> threads;
  // One counter per thread; each thread writes its own element, so no lock is needed.
  std::vector<int> loaded(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // COM is initialised per thread, and SetUp did it for the main thread only. A thread that
      // fails here leaves its counter at 0, which the final comparison reports.
      if (CoInitializeEx(nullptr, COINIT_MULTITHREADED) != S_OK) return;
      // 25 odd rounds load a document and read its attribute back, and 25 even ones must be
      // refused for the external entity, which makes 50. Mixing them shows whether one thread's
      // failing load disturbs another's good one.
      for (int i = 0; i < 50; ++i) {
        Ref<IXMLDOMNode> document;
        std::string bytes = i % 2
                                ? "<r><a v=\"" + std::to_string(i) + "\"/></r>"
                                : "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + secret + "\">]><r>&e;</r>";
        HRESULT hr = Load(bytes, &document);
        if (i % 2 && hr == S_OK) {
          Ref<IXMLDOMNode> a;
          if (Select(document.get(), W("r/a"), &a) == S_OK &&
              AttributeOf(a.get(), W("v")) == Utf16(std::to_string(i))) {
            ++loaded[t];
          }
        } else if (!(i % 2) && hr == E_FAIL) {
          ++loaded[t];
        }
      }
      // The references made in the loop have ended with their rounds, so none outlives COM on this
      // thread.
      CoUninitialize();
    });
  }
  // The counters may be read once the threads have ended, and TearDown needs their objects gone.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(loaded, std::vector<int>(4, 50));
}

}  // namespace
