// WMI of the simulated machine.  The locator connects to the Games Explorer's
// namespace, root\cimv2\Applications\Games, which Windows Vista and 7 have and
// Windows XP lacks; no other namespace is served.  Its one class, GAME, has an
// instance for every Games Explorer registration, read from the registry when
// a query runs.  Queries are WQL data queries of that class (wql.h); a
// condition compares a property with a string without regard to case.
//
// Faults, by site (fault_site.h); kFail returns the armed result and
// kOutOfMemory E_OUTOFMEMORY everywhere:
//   IWbemLocator::ConnectServer, IWbemServices::ExecQuery: kNoInterface
//     succeeds without an object.
//   IEnumWbemClassObject::Next: kNoInterface reports one object returned
//     (S_OK when one was asked for, else WBEM_S_FALSE) but hands out a null
//     pointer and consumes nothing.
//   IWbemClassObject::Get: kNoInterface succeeds with the value left VT_EMPTY;
//     a failure leaves the value untouched.
//   CoSetProxyBlanket: kNoInterface is spent without effect, since the call
//     hands out nothing.
// Out pointers are null whenever no object is handed out.
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "standin/base/fault_site.h"
#include "standin/base/guid_string.h"
#include "standin/base/trace.h"
#include "standin/base/unicode.h"
#include "standin/com/com_classes.h"
#include "standin/com/com_object.h"
#include "standin/gameux/game_registrations.h"
#include "standin/machine/machine.h"
#include "standin/wmi/wmi_overrides.h"
#include "standin/wmi/wql.h"

namespace standin {
namespace {

constexpr std::u16string_view kGamesNamespace = u"root\\cimv2\\Applications\\Games";
constexpr std::u16string_view kLocalServer = u"\\\\.\\";
constexpr std::u16string_view kGameClass = u"GAME";

// The properties of GAME, in the order a GameInstance holds their values.
constexpr std::u16string_view kGameProperties[] = {u"InstanceID", u"GDFBinaryPath",
                                                   u"GameInstallPath", u"Name"};
constexpr std::size_t kPropertyCount = std::size(kGameProperties);
constexpr std::size_t kInstanceId = 0;

// ExecQuery's flags: WBEM_FLAG_PROTOTYPE (0x2), WBEM_FLAG_RETURN_IMMEDIATELY,
// WBEM_FLAG_FORWARD_ONLY, WBEM_FLAG_ENSURE_LOCATABLE (0x100),
// WBEM_FLAG_DIRECT_READ (0x200), WBEM_FLAG_USE_AMENDED_QUALIFIERS (0x20000).
// Another bit is an invalid parameter.
constexpr LONG kKnownQueryFlags =
    0x2 | WBEM_FLAG_RETURN_IMMEDIATELY | WBEM_FLAG_FORWARD_ONLY | 0x100 | 0x200 | 0x20000;

// One GAME object's values; nullopt is a NULL value.
struct GameInstance {
  std::optional<std::u16string> values[kPropertyCount];
};

struct InstanceIdOverride {
  std::u16string gdfBinaryPath;
  std::optional<std::u16string> text;
};

std::mutex g_overridesMutex;
std::vector<InstanceIdOverride> g_overrides;

std::optional<std::size_t> GamePropertyIndex(std::u16string_view name) {
  for (std::size_t i = 0; i < kPropertyCount; ++i) {
    if (EqualsIgnoreCase(name, kGameProperties[i])) return i;
  }
  return std::nullopt;
}

GameInstance InstanceOf(const GameRegistration& registration) {
  GameInstance instance;
  instance.values[0] = GuidText(registration.instanceId);
  instance.values[1] = registration.gdfBinaryPath;
  instance.values[2] = registration.gameInstallPath;
  instance.values[3] = registration.name;
  std::lock_guard<std::mutex> lock(g_overridesMutex);
  for (const InstanceIdOverride& entry : g_overrides) {
    if (EqualsIgnoreCase(entry.gdfBinaryPath, registration.gdfBinaryPath)) {
      instance.values[kInstanceId] = entry.text;
    }
  }
  return instance;
}

// "\\.\root\cimv2\Applications\Games" or the same without the server, with
// either kind of slash, in any letter case.
bool IsGamesNamespace(std::u16string_view path) {
  std::u16string text(path);
  for (char16_t& unit : text) {
    if (unit == u'/') unit = u'\\';
  }
  std::u16string_view rest = text;
  if (rest.substr(0, kLocalServer.size()) == kLocalServer) rest.remove_prefix(kLocalServer.size());
  return EqualsIgnoreCase(rest, kGamesNamespace);
}

// Every object of the namespace answers CoSetProxyBlanket, as WMI's proxies do.
class WmiProxy {
 public:
  virtual ~WmiProxy() = default;
};

class WbemClassObject final : public IWbemClassObject, public WmiProxy, public ComObjectBase {
 public:
  explicit WbemClassObject(GameInstance instance) : instance_(std::move(instance)) {}

  STANDIN_REFERENCE_COUNTING

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IWbemClassObject)) {
      return E_NOINTERFACE;
    }
    *object = static_cast<IWbemClassObject*>(this);
    AddRef();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type,
                                LONG* flavor) override {
    return TracedHresult("IWbemClassObject::Get",
                         TraceText(name) + ", " + std::to_string(flags) + ", " +
                             TracePointer(value) + ", " + TracePointer(type) + ", " +
                             TracePointer(flavor),
                         GetValue(name, flags, value, type, flavor));
  }

 private:
  HRESULT GetValue(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) {
    if (auto fault = TakeHresultFault("IWbemClassObject::Get", Yields::kObject)) {
      if (FAILED(*fault)) return *fault;
      if (value) VariantInit(value);
      return *fault;
    }
    if (!name || !value || flags != 0) return WBEM_E_INVALID_PARAMETER;
    auto index = GamePropertyIndex(WideView(name));
    if (!index) return WBEM_E_NOT_FOUND;
    const std::optional<std::u16string>& text = instance_.values[*index];
    BSTR copy = nullptr;
    if (text) {
      copy = SysAllocString(text->c_str());
      if (!copy) return WBEM_E_OUT_OF_MEMORY;
    }
    VariantInit(value);
    if (copy) {
      V_VT(value) = VT_BSTR;
      V_BSTR(value) = copy;
    } else {
      V_VT(value) = VT_NULL;
    }
    if (type) *type = CIM_STRING;
    if (flavor) *flavor = WBEM_FLAVOR_ORIGIN_LOCAL;
    return WBEM_S_NO_ERROR;
  }

  const GameInstance instance_;
};

// The objects a query found, handed out in order, each once.
class EnumWbemClassObject final : public IEnumWbemClassObject,
                                  public WmiProxy,
                                  public ComObjectBase {
 public:
  explicit EnumWbemClassObject(std::vector<GameInstance> results) : results_(std::move(results)) {}

  STANDIN_REFERENCE_COUNTING

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IEnumWbemClassObject)) {
      return E_NOINTERFACE;
    }
    *object = static_cast<IEnumWbemClassObject*>(this);
    AddRef();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Next(LONG timeout, ULONG count, IWbemClassObject** objects,
                                 ULONG* returned) override {
    HRESULT result = Take(timeout, count, objects, returned);
    return TracedHresult("IEnumWbemClassObject::Next",
                         std::to_string(timeout) + ", " + std::to_string(count) + ", " +
                             TracePointer(objects) + ", " + TracePointer(returned),
                         result);
  }

 private:
  HRESULT Take(LONG timeout, ULONG count, IWbemClassObject** objects, ULONG* returned) {
    if (objects) {
      for (ULONG i = 0; i < count; ++i) objects[i] = nullptr;
    }
    if (returned) *returned = 0;
    if (auto fault = TakeHresultFault("IEnumWbemClassObject::Next", Yields::kObject)) {
      if (FAILED(*fault)) return *fault;
      if (returned && count > 0) *returned = 1;
      return count <= 1 ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
    }
    // Results are complete when the query returns, so nothing ever waits;
    // the time-out is only checked for being one.
    if (!objects || !returned || (timeout < 0 && timeout != WBEM_INFINITE)) {
      return WBEM_E_INVALID_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ULONG given = 0;
    while (given < count && next_ < results_.size()) {
      objects[given++] = new WbemClassObject(results_[next_++]);
    }
    *returned = given;
    return given == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
  }

  std::mutex mutex_;
  const std::vector<GameInstance> results_;
  std::size_t next_ = 0;
};

class WbemServices final : public IWbemServices, public WmiProxy, public ComObjectBase {
 public:
  STANDIN_REFERENCE_COUNTING

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IWbemServices)) {
      return E_NOINTERFACE;
    }
    *object = static_cast<IWbemServices*>(this);
    AddRef();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ExecQuery(const BSTR queryLanguage, const BSTR query, LONG flags,
                                      IWbemContext* context,
                                      IEnumWbemClassObject** enumerator) override {
    HRESULT result = Run(queryLanguage, query, flags, enumerator);
    return TracedHresult("IWbemServices::ExecQuery",
                         TraceText(queryLanguage) + ", " + TraceText(query) + ", " +
                             TraceHex(static_cast<std::uint32_t>(flags)) + ", " +
                             TracePointer(context),
                         result);
  }

 private:
  static HRESULT Run(const BSTR queryLanguage, const BSTR query, LONG flags,
                     IEnumWbemClassObject** enumerator) {
    if (enumerator) *enumerator = nullptr;
    if (auto fault = TakeHresultFault("IWbemServices::ExecQuery", Yields::kObject)) return *fault;
    if (!queryLanguage || !query || !enumerator || (flags & ~kKnownQueryFlags) != 0) {
      return WBEM_E_INVALID_PARAMETER;
    }
    if (!EqualsIgnoreCase(WideView(queryLanguage), u"WQL")) return WBEM_E_INVALID_QUERY_TYPE;
    auto parsed = ParseWql(WideView(query));
    if (!parsed || !EqualsIgnoreCase(parsed->className, kGameClass)) return WBEM_E_INVALID_QUERY;
    std::optional<std::size_t> property;
    if (parsed->where) {
      property = GamePropertyIndex(parsed->where->property);
      if (!property) return WBEM_E_INVALID_QUERY;
    }
    std::vector<GameInstance> results;
    for (const GameRegistration& registration : ListGameRegistrations()) {
      GameInstance instance = InstanceOf(registration);
      if (property) {
        const std::optional<std::u16string>& value = instance.values[*property];
        if (!value || !EqualsIgnoreCase(*value, parsed->where->literal)) continue;
      }
      results.push_back(std::move(instance));
    }
    *enumerator = new EnumWbemClassObject(std::move(results));
    return WBEM_S_NO_ERROR;
  }
};

class WbemLocator final : public IWbemLocator, public WmiProxy, public ComObjectBase {
 public:
  STANDIN_REFERENCE_COUNTING

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IWbemLocator)) {
      return E_NOINTERFACE;
    }
    *object = static_cast<IWbemLocator*>(this);
    AddRef();
    return S_OK;
  }

  // Credentials, locale and authority have no meaning on the local machine
  // and are not examined.
  HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR networkResource, const BSTR user,
                                          const BSTR password, const BSTR locale,
                                          LONG securityFlags, const BSTR authority,
                                          IWbemContext* context,
                                          IWbemServices** services) override {
    HRESULT result = Connect(networkResource, services);
    return TracedHresult("IWbemLocator::ConnectServer",
                         TraceText(networkResource) + ", " + TraceText(user) + ", " +
                             (password ? "<password>" : "NULL") + ", " + TraceText(locale) + ", " +
                             TraceHex(static_cast<std::uint32_t>(securityFlags)) + ", " +
                             TraceText(authority) + ", " + TracePointer(context),
                         result);
  }

 private:
  static HRESULT Connect(const BSTR networkResource, IWbemServices** services) {
    if (services) *services = nullptr;
    if (auto fault = TakeHresultFault("IWbemLocator::ConnectServer", Yields::kObject)) {
      return *fault;
    }
    if (!networkResource || !services) return WBEM_E_INVALID_PARAMETER;
    // The games namespace comes with the Games Explorer and goes with it.
    if (!IsGamesNamespace(WideView(networkResource)) || !HasGamesExplorer(ReadSettings())) {
      return WBEM_E_INVALID_NAMESPACE;
    }
    *services = new WbemServices();
    return WBEM_S_NO_ERROR;
  }
};

}  // namespace

HRESULT CreateWbemLocator(REFIID iid, void** object) {
  auto* locator = new WbemLocator();
  HRESULT result = locator->QueryInterface(iid, object);
  locator->Release();
  return result;
}

void OverrideWmiInstanceId(std::u16string_view gdfBinaryPath, std::optional<std::u16string> text) {
  std::lock_guard<std::mutex> lock(g_overridesMutex);
  for (InstanceIdOverride& entry : g_overrides) {
    if (EqualsIgnoreCase(entry.gdfBinaryPath, gdfBinaryPath)) {
      entry.text = std::move(text);
      return;
    }
  }
  g_overrides.push_back({std::u16string(gdfBinaryPath), std::move(text)});
}

void ClearWmiOverrides() {
  std::lock_guard<std::mutex> lock(g_overridesMutex);
  g_overrides.clear();
}

}  // namespace standin

HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD authnSvc, DWORD authzSvc, OLECHAR* serverPrincName,
                          DWORD authnLevel, DWORD impLevel, RPC_AUTH_IDENTITY_HANDLE authInfo,
                          DWORD capabilities) {
  HRESULT result;
  if (auto fault = standin::TakeHresultFault("CoSetProxyBlanket", standin::Yields::kNothing)) {
    result = *fault;
  } else if (!proxy) {
    result = E_INVALIDARG;
  } else if (!dynamic_cast<standin::WmiProxy*>(proxy)) {
    result = E_NOINTERFACE;  // not a proxy: there is no blanket to set
  } else {
    result = S_OK;
  }
  return standin::TracedHresult(
      "CoSetProxyBlanket",
      standin::TracePointer(proxy) + ", " + std::to_string(authnSvc) + ", " +
          std::to_string(authzSvc) + ", " + standin::TraceText(serverPrincName) + ", " +
          std::to_string(authnLevel) + ", " + std::to_string(impLevel) + ", " +
          standin::TracePointer(authInfo) + ", " + standin::TraceHex(capabilities),
      result);
}
