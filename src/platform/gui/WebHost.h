/*
 * Declares, in the engine's own terms, what a host can tell the browser control: result codes, URL
 * actions and the policies answered for them, host UI flags, and three abstract interfaces.
 * WebView.cpp asks the security manager, reached through IServiceProvider::QueryService with
 * IID_IInternetSecurityManager, for a policy per action, and asks IDocHostUIHandler for its
 * context menu and host info. A host implements these interfaces and hands them to WebView; the
 * engine never owns or deletes them. Results follow the usual sign rule: S_OK and S_FALSE are
 * non-negative, the error codes set the top bit.
 */
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QUuid>

#include <cstdint>

// What the browser engine asks of the program that hosts it: the result codes, the URL actions
// and policies, and the host-side interfaces, numbered as the Windows SDK numbers them so that the
// system's policy reads the same on every platform.

using HRESULT = std::int32_t;
using DWORD = std::uint32_t;
using TGUID = QUuid;

// WebView treats only S_OK as an answer; any other result, S_FALSE included, leaves the decision
// to the engine.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT INET_E_DEFAULT_ACTION = static_cast<HRESULT>(0x800C0011u);

// Each action family spans a MIN to MAX range, and the RUN action is the first value of its range.
inline constexpr DWORD URLACTION_ACTIVEX_MIN = 0x1200;
inline constexpr DWORD URLACTION_ACTIVEX_RUN = 0x1200;
inline constexpr DWORD URLACTION_ACTIVEX_MAX = 0x13FF;
inline constexpr DWORD URLACTION_SCRIPT_MIN = 0x1400;
inline constexpr DWORD URLACTION_SCRIPT_RUN = 0x1400;
inline constexpr DWORD URLACTION_CROSS_DOMAIN_DATA = 0x1406;
inline constexpr DWORD URLACTION_SCRIPT_MAX = 0x15FF;
inline constexpr DWORD URLACTION_HTML_SUBMIT_FORMS_FROM = 0x1602;
inline constexpr DWORD URLACTION_HTML_SUBMIT_FORMS_TO = 0x1603;
inline constexpr DWORD URLACTION_HTML_JAVA_RUN = 0x1605;
inline constexpr DWORD URLACTION_JAVA_MIN = 0x1C00;
inline constexpr DWORD URLACTION_JAVA_PERMISSIONS = 0x1C00;
inline constexpr DWORD URLACTION_JAVA_MAX = 0x1CFF;

// A policy's permission lies in its low four bits; WebView allows an action only when those bits
// equal URLPOLICY_ALLOW.
inline constexpr DWORD URLPOLICY_ALLOW = 0;
inline constexpr DWORD URLPOLICY_QUERY = 1;
inline constexpr DWORD URLPOLICY_DISALLOW = 3;
// Masking drops the higher Java bits: 0x10003 & 0x0F is 3, which is URLPOLICY_DISALLOW.
inline constexpr DWORD URLPOLICY_MASK_PERMISSIONS = 0x0F;
inline constexpr DWORD URLPOLICY_JAVA_PROHIBIT = 0;
// The Java levels sit above the permission mask, so they never change what the mask yields.
inline constexpr DWORD URLPOLICY_JAVA_HIGH = 0x10000;
inline constexpr DWORD URLPOLICY_JAVA_MEDIUM = 0x20000;
inline constexpr DWORD URLPOLICY_JAVA_LOW = 0x30000;
inline constexpr DWORD URLPOLICY_JAVA_CUSTOM = 0x800000;

// Bits of TDocHostUIInfo::dwFlags; WebView turns SCROLL_NO into a body with no scroll bars and
// NO3DBORDER into a body style of border none.
inline constexpr DWORD DOCHOSTUIFLAG_NO3DBORDER = 0x4;
inline constexpr DWORD DOCHOSTUIFLAG_SCROLL_NO = 0x8;
inline constexpr DWORD DOCHOSTUIDBLCLK_DEFAULT = 0;
inline constexpr DWORD CONTEXT_MENU_DEFAULT = 0;

// The same identifier names both the service and the interface in WebView's QueryService call.
inline const TGUID IID_IInternetSecurityManager{u"{79EAC9EE-BAF9-11CE-8C82-00AA004BA90B}"};

// Objects the engine passes through the interfaces without the host looking into them.
struct IInternetSecurityMgrSite;
// Declared only, never defined: the host passes pointers to them on without reading what they
// hold.
struct IEnumString;
struct IOleInPlaceActiveObject;
struct IOleCommandTarget;
struct IOleInPlaceFrame;
struct IOleInPlaceUIWindow;
struct IDropTarget;
struct IDispatch;
struct IDataObject;
struct IUnknown;
struct MSG;

// cbSize and dwFlags start at zero, so a handler that sets nothing asks for no flags.
struct TDocHostUIInfo {
    DWORD cbSize = 0;
    DWORD dwFlags = 0;
    DWORD dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
};

// The engine's security questions, answered by the host.
class IInternetSecurityManager {
public:
    virtual HRESULT SetSecuritySite(IInternetSecurityMgrSite *Site) = 0;
    virtual HRESULT GetSecuritySite(IInternetSecurityMgrSite *&Site) = 0;
    virtual HRESULT MapUrlToZone(const QString &pwszUrl, DWORD &dwZone, DWORD dwFlags) = 0;
    virtual HRESULT GetSecurityId(const QString &pwszUrl, void *pbSecurityId, DWORD &cbSecurityId,
                                  DWORD dwReserved) = 0;
    virtual HRESULT ProcessUrlAction(const QString &pwszUrl, DWORD dwAction, void *pPolicy,
                                     DWORD cbPolicy, void *pContext, DWORD cbContext, DWORD dwFlags,
                                     DWORD dwReserved) = 0;
    virtual HRESULT QueryCustomPolicy(const QString &pwszUrl, const TGUID &guidKey, void *&pPolicy,
                                      DWORD &cbPolicy, void *pContext, DWORD cbContext,
                                      DWORD dwReserved) = 0;
    virtual HRESULT SetZoneMapping(DWORD dwZone, const QString &lpszPattern, DWORD dwFlags) = 0;
    virtual HRESULT GetZoneMappings(DWORD dwZone, IEnumString *&enumString, DWORD dwFlags) = 0;

protected:
    // Protected and non-virtual: a host cannot delete an implementation through this interface, so
    // the object stays owned by whoever made it.
    ~IInternetSecurityManager() = default;
};

// The engine's questions about the host's own user interface.
class IDocHostUIHandler {
public:
    // WebView calls this with CONTEXT_MENU_DEFAULT and the global point; S_OK means the host
    // showed its own menu and the engine's is skipped.
    virtual HRESULT ShowContextMenu(DWORD dwID, const QPoint *ppt, IUnknown *pcmdtReserved,
                                    IDispatch *pdispReserved) = 0;
    // Read once a load succeeds; only a result of S_OK lets the filled flags take effect.
    virtual HRESULT GetHostInfo(TDocHostUIInfo &pInfo) = 0;
    virtual HRESULT ShowUI(DWORD dwID, IOleInPlaceActiveObject *pActiveObject,
                           IOleCommandTarget *pCommandTarget, IOleInPlaceFrame *pFrame,
                           IOleInPlaceUIWindow *pDoc) = 0;
    virtual HRESULT HideUI() = 0;
    virtual HRESULT UpdateUI() = 0;
    virtual HRESULT EnableModeless(bool fEnable) = 0;
    virtual HRESULT OnDocWindowActivate(bool fActivate) = 0;
    virtual HRESULT OnFrameWindowActivate(bool fActivate) = 0;
    virtual HRESULT ResizeBorder(const QRect *prcBorder, IOleInPlaceUIWindow *pUIWindow,
                                 bool fRameWindow) = 0;
    virtual HRESULT TranslateAccelerator(const MSG *lpMsg, const TGUID *pguidCmdGroup,
                                         DWORD nCmdID) = 0;
    virtual HRESULT GetOptionKeyPath(QString &pchKey, DWORD dw) = 0;
    virtual HRESULT GetDropTarget(IDropTarget *pDropTarget, IDropTarget *&ppDropTarget) = 0;
    virtual HRESULT GetExternal(IDispatch *&ppDispatch) = 0;
    virtual HRESULT TranslateUrl(DWORD dwTranslate, const QString &pchURLIn,
                                 QString &ppchURLOut) = 0;
    virtual HRESULT FilterDataObject(IDataObject *pDO, IDataObject *&ppDORet) = 0;

protected:
    ~IDocHostUIHandler() = default;
};

// The host's service query: the engine finds the host's security manager through it.
class IServiceProvider {
public:
    // On S_OK with a non-null object, WebView casts ppvObject to IInternetSecurityManager and
    // keeps no reference to it.
    virtual HRESULT QueryService(const TGUID &guidService, const TGUID &riid, void *&ppvObject) = 0;

protected:
    ~IServiceProvider() = default;
};
