/*
 * Builds the browser that offers its own security manager to the engine. The constructor creates a
 * TSecurityManager, sets every option of its URL policy explicitly, and then registers the control
 * as its own service provider. When the engine queries that provider for the security-manager
 * service, QueryService returns the control itself viewed as IInternetSecurityManager. Each of
 * that interface's methods simply forwards to the owned TSecurityManager, where assigned events or
 * the URL policy produce the answer. The destructor withdraws the registration before the members
 * are destroyed.
 */
#include "web/uWebBrowserEmbed.h"

TWebBrowserEmbed::TWebBrowserEmbed(QWidget *Owner)
    : TRestrictedWebBrowser(Owner), FSecurityManager(std::make_unique<TSecurityManager>())
{
    // The settings match the TUrlPolicyOptions defaults: all allowed except Java, which is
    // prohibited. Stating them here keeps this browser's policy fixed even if those defaults
    // change.
    TUrlPolicyOptions *policy = FSecurityManager->UrlPolicy();
    policy->SetScripts(TAllowDisAllowPolicyOption::Allow);
    policy->SetActiveX(TAllowDisAllowPolicyOption::Allow);
    policy->SetSubmitForms(TAllowDisAllowPolicyOption::Allow);
    policy->SetJavaPermissions(TJavaPolicyOption::Prohibited);
    policy->SetCrossDomainData(TAllowDisAllowPolicyOption::Allow);
    // Registration comes last, once the manager and its policy exist, so any question the engine
    // asks after this point finds both in place.
    SetServiceProvider(this);
}

TWebBrowserEmbed::~TWebBrowserEmbed()
{
    // The engine may still ask while the control goes; from here on it gets no security manager.
    SetServiceProvider(nullptr);
}

HRESULT TWebBrowserEmbed::QueryService(const TGUID &guidService, const TGUID &riid,
                                       void *&ppvObject)
{
    // Cleared first, so every refusal hands back a null object.
    ppvObject = nullptr;
    // GUIDs are compared as upper-case braced strings. Both the service and the requested
    // interface must equal the security manager's interface ID; any other pair gets E_NOTIMPL.
    const QString wanted = IID_IInternetSecurityManager.toString(QUuid::WithBraces).toUpper();
    if (guidService.toString(QUuid::WithBraces).toUpper() != wanted
        || riid.toString(QUuid::WithBraces).toUpper() != wanted)
        return E_NOTIMPL;
    // The static_cast selects the IInternetSecurityManager base of this multiply-derived class.
    // Engine calls through it land in the forwarding methods below, not directly in
    // FSecurityManager.
    ppvObject = static_cast<IInternetSecurityManager *>(this);
    return S_OK;
}

HRESULT TWebBrowserEmbed::SetSecuritySite(IInternetSecurityMgrSite *Site)
{
    return FSecurityManager->SetSecuritySite(Site);
}

HRESULT TWebBrowserEmbed::GetSecuritySite(IInternetSecurityMgrSite *&Site)
{
    // Nulled here as well as inside the manager, so the out-value is defined even before the
    // forwarded call runs.
    Site = nullptr;
    return FSecurityManager->GetSecuritySite(Site);
}

HRESULT TWebBrowserEmbed::MapUrlToZone(const QString &pwszUrl, DWORD &dwZone, DWORD dwFlags)
{
    return FSecurityManager->MapUrlToZone(pwszUrl, dwZone, dwFlags);
}

HRESULT TWebBrowserEmbed::GetSecurityId(const QString &pwszUrl, void *pbSecurityId,
                                        DWORD &cbSecurityId, DWORD dwReserved)
{
    return FSecurityManager->GetSecurityId(pwszUrl, pbSecurityId, cbSecurityId, dwReserved);
}

HRESULT TWebBrowserEmbed::ProcessUrlAction(const QString &pwszUrl, DWORD dwAction, void *pPolicy,
                                           DWORD cbPolicy, void *pContext, DWORD cbContext,
                                           DWORD dwFlags, DWORD dwReserved)
{
    // The manager applies its ProcessUrlAction event if one is assigned, otherwise the policy set
    // in the constructor.
    return FSecurityManager->ProcessUrlAction(pwszUrl, dwAction, pPolicy, cbPolicy, pContext,
                                              cbContext, dwFlags, dwReserved);
}

HRESULT TWebBrowserEmbed::QueryCustomPolicy(const QString &pwszUrl, const TGUID &guidKey,
                                            void *&pPolicy, DWORD &cbPolicy, void *pContext,
                                            DWORD cbContext, DWORD dwReserved)
{
    return FSecurityManager->QueryCustomPolicy(pwszUrl, guidKey, pPolicy, cbPolicy, pContext,
                                               cbContext, dwReserved);
}

HRESULT TWebBrowserEmbed::SetZoneMapping(DWORD dwZone, const QString &lpszPattern, DWORD dwFlags)
{
    return FSecurityManager->SetZoneMapping(dwZone, lpszPattern, dwFlags);
}

HRESULT TWebBrowserEmbed::GetZoneMappings(DWORD dwZone, IEnumString *&enumString, DWORD dwFlags)
{
    enumString = nullptr;
    return FSecurityManager->GetZoneMappings(dwZone, enumString, dwFlags);
}
