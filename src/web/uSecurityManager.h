/*
 * Declares the options the program sets for URL actions, the handler types for each security
 * question, and the manager that combines them. TUrlPolicyOptions holds one setting per kind of
 * action, which the .cpp turns into engine policy values. TSecurityManager owns one such object
 * and exposes it through UrlPolicy. An owner adjusts it there, or assigns event handlers that
 * override the answers. Every handler receives the manager as Sender, followed by the engine's own
 * arguments. Reference parameters in a handler are out-values the handler fills for the engine.
 */
#pragma once

#include "platform/core/TObject.h"
#include "platform/gui/WebHost.h"

#include <cstdint>
#include <functional>
#include <memory>

// Allow or Disallow for a class of URL actions; one byte each.
enum class TAllowDisAllowPolicyOption : std::uint8_t { Allow, Disallow };
// The Java permission levels, from no Java at all to a custom setting, each mapped to its own
// URLPOLICY_JAVA_ value.
enum class TJavaPolicyOption : std::uint8_t { Prohibited, High, Medium, Low, Custom };

// The program's own answers to the engine's URL action questions.
class TUrlPolicyOptions {
public:
    // ActiveX covers every action in the engine's ActiveX action range.
    TAllowDisAllowPolicyOption ActiveX() const { return FActiveX; }
    void SetActiveX(TAllowDisAllowPolicyOption Value) { FActiveX = Value; }
    // Applies to the engine's single cross-domain data action.
    TAllowDisAllowPolicyOption CrossDomainData() const { return FCrossDomainData; }
    void SetCrossDomainData(TAllowDisAllowPolicyOption Value) { FCrossDomainData = Value; }
    // Covers the Java action range and the HTML Java-run action.
    TJavaPolicyOption JavaPermissions() const { return FJavaPermissions; }
    void SetJavaPermissions(TJavaPolicyOption Value) { FJavaPermissions = Value; }
    // Applies to both submitting a form from a page and submitting to a page.
    TAllowDisAllowPolicyOption SubmitForms() const { return FSubmitForms; }
    void SetSubmitForms(TAllowDisAllowPolicyOption Value) { FSubmitForms = Value; }
    // Covers the script action range, except the cross-domain action that lies inside it.
    TAllowDisAllowPolicyOption Scripts() const { return FScriptOptions; }
    void SetScripts(TAllowDisAllowPolicyOption Value) { FScriptOptions = Value; }

private:
    // Out of the box everything is allowed except Java, which is prohibited.
    TAllowDisAllowPolicyOption FActiveX = TAllowDisAllowPolicyOption::Allow;
    TAllowDisAllowPolicyOption FCrossDomainData = TAllowDisAllowPolicyOption::Allow;
    TJavaPolicyOption FJavaPermissions = TJavaPolicyOption::Prohibited;
    TAllowDisAllowPolicyOption FSubmitForms = TAllowDisAllowPolicyOption::Allow;
    TAllowDisAllowPolicyOption FScriptOptions = TAllowDisAllowPolicyOption::Allow;
};

using TSetSecuritySiteEvent =
    std::function<HRESULT(TObject *Sender, IInternetSecurityMgrSite *Site)>;
using TGetSecuritySiteEvent =
    std::function<HRESULT(TObject *Sender, IInternetSecurityMgrSite *&Site)>;
using TMapUrlToZoneEvent =
    std::function<HRESULT(TObject *Sender, const QString &pwszUrl, DWORD &dwZone, DWORD dwFlags)>;
using TGetSecurityIdEvent =
    std::function<HRESULT(TObject *Sender, const QString &pwszUrl, void *pbSecurityId,
                          DWORD &cbSecurityId, DWORD dwReserved)>;
using TProcessUrlActionEvent = std::function<HRESULT(
    TObject *Sender, const QString &pwszUrl, DWORD dwAction, void *pPolicy, DWORD cbPolicy,
    void *pContext, DWORD cbContext, DWORD dwFlags, DWORD dwReserved)>;
using TQueryCustomPolicyEvent = std::function<HRESULT(
    TObject *Sender, const QString &pwszUrl, const TGUID &guidKey, void *&pPolicy, DWORD &cbPolicy,
    void *pContext, DWORD cbContext, DWORD dwReserved)>;
using TSetZoneMappingEvent = std::function<HRESULT(TObject *Sender, DWORD dwZone,
                                                   const QString &lpszPattern, DWORD dwFlags)>;
using TGetZoneMappingsEvent =
    std::function<HRESULT(TObject *Sender, DWORD dwZone, IEnumString *&enumString, DWORD dwFlags)>;

// Answers the engine's security questions: through an assigned event, else the engine's own
// default — except URL actions, which the UrlPolicy answers.
class TSecurityManager : public TObject, public IInternetSecurityManager {
    // Each entry supplies the handler that the method of the same name calls, read in the .cpp as
    // FOn followed by that name. An unassigned handler leaves the answer to the engine, except for
    // URL actions.
    TALVIK_EVENT(TSetSecuritySiteEvent, SetSecuritySite)
    TALVIK_EVENT(TGetSecuritySiteEvent, GetSecuritySite)
    TALVIK_EVENT(TMapUrlToZoneEvent, MapUrlToZone)
    TALVIK_EVENT(TGetSecurityIdEvent, GetSecurityID)
    TALVIK_EVENT(TProcessUrlActionEvent, ProcessUrlAction)
    TALVIK_EVENT(TQueryCustomPolicyEvent, QueryCustomPolicy)
    TALVIK_EVENT(TSetZoneMappingEvent, SetZoneMapping)
    TALVIK_EVENT(TGetZoneMappingsEvent, GetZoneMappings)

public:
    TSecurityManager();
    ~TSecurityManager() override;

    // The pointer stays valid only while this manager exists. Changes made through it apply to the
    // next URL action the engine asks about.
    TUrlPolicyOptions *UrlPolicy() const { return FUrlPolicyOptions.get(); }

    HRESULT SetSecuritySite(IInternetSecurityMgrSite *Site) override;
    HRESULT GetSecuritySite(IInternetSecurityMgrSite *&Site) override;
    HRESULT MapUrlToZone(const QString &pwszUrl, DWORD &dwZone, DWORD dwFlags) override;
    HRESULT GetSecurityId(const QString &pwszUrl, void *pbSecurityId, DWORD &cbSecurityId,
                          DWORD dwReserved) override;
    // With no ProcessUrlAction handler, the answer comes from UrlPolicy for the actions it covers.
    HRESULT ProcessUrlAction(const QString &pwszUrl, DWORD dwAction, void *pPolicy, DWORD cbPolicy,
                             void *pContext, DWORD cbContext, DWORD dwFlags,
                             DWORD dwReserved) override;
    HRESULT QueryCustomPolicy(const QString &pwszUrl, const TGUID &guidKey, void *&pPolicy,
                              DWORD &cbPolicy, void *pContext, DWORD cbContext,
                              DWORD dwReserved) override;
    HRESULT SetZoneMapping(DWORD dwZone, const QString &lpszPattern, DWORD dwFlags) override;
    HRESULT GetZoneMappings(DWORD dwZone, IEnumString *&enumString, DWORD dwFlags) override;

private:
    // Always non-null from construction on, since the constructor creates it.
    std::unique_ptr<TUrlPolicyOptions> FUrlPolicyOptions;
};
