/*
 * Maps the program's security options onto the engine's URL policy values and answers the engine's
 * security questions. Each question first goes to an assigned event handler. If none is assigned,
 * the answer is INET_E_DEFAULT_ACTION, so the engine applies its own rule. ProcessUrlAction is the
 * one exception: with no handler, it asks PolicyFor for a value from the TUrlPolicyOptions the
 * manager owns and writes that value into the caller's buffer. Actions that no row covers still
 * fall back to the engine's default.
 */
#include "web/uSecurityManager.h"

#include <cstring>
#include <optional>

namespace {

// Allow becomes URLPOLICY_ALLOW; every other value, Disallow included, becomes URLPOLICY_DISALLOW.
DWORD PolicyOf(TAllowDisAllowPolicyOption option)
{
    return option == TAllowDisAllowPolicyOption::Allow ? URLPOLICY_ALLOW : URLPOLICY_DISALLOW;
}

// Each Java level maps to its own URLPOLICY_JAVA_ constant.
DWORD PolicyOf(TJavaPolicyOption option)
{
    switch (option) {
    case TJavaPolicyOption::Prohibited:
        return URLPOLICY_JAVA_PROHIBIT;
    case TJavaPolicyOption::High:
        return URLPOLICY_JAVA_HIGH;
    case TJavaPolicyOption::Medium:
        return URLPOLICY_JAVA_MEDIUM;
    case TJavaPolicyOption::Low:
        return URLPOLICY_JAVA_LOW;
    case TJavaPolicyOption::Custom:
        return URLPOLICY_JAVA_CUSTOM;
    }
    // Reached only by a value outside the five enumerators, for instance one cast from an integer;
    // such a value is treated as prohibited.
    return URLPOLICY_JAVA_PROHIBIT;
}

// Both bounds are inclusive, matching the engine's _MIN/_MAX action constants.
bool InRange(DWORD action, DWORD min, DWORD max)
{
    return action >= min && action <= max;
}

// The policy the options give an action; the first matching row decides, so the cross-domain
// action is taken out of the script range before that range is tested.
std::optional<DWORD> PolicyFor(const TUrlPolicyOptions &options, DWORD action)
{
    // An action in none of the rows gets no value, and the caller hands it back to the engine. For
    // example, a script action with Scripts() set to Disallow yields URLPOLICY_DISALLOW.
    if (InRange(action, URLACTION_ACTIVEX_MIN, URLACTION_ACTIVEX_MAX))
        return PolicyOf(options.ActiveX());
    // URLACTION_HTML_JAVA_RUN lies outside the Java range, so it is listed by name to share the
    // Java setting.
    if (InRange(action, URLACTION_JAVA_MIN, URLACTION_JAVA_MAX)
        || action == URLACTION_HTML_JAVA_RUN)
        return PolicyOf(options.JavaPermissions());
    if (action == URLACTION_HTML_SUBMIT_FORMS_FROM || action == URLACTION_HTML_SUBMIT_FORMS_TO)
        return PolicyOf(options.SubmitForms());
    if (action == URLACTION_CROSS_DOMAIN_DATA)
        return PolicyOf(options.CrossDomainData());
    if (InRange(action, URLACTION_SCRIPT_MIN, URLACTION_SCRIPT_MAX))
        return PolicyOf(options.Scripts());
    return std::nullopt;
}

// An empty std::function tests false, so an unassigned event returns INET_E_DEFAULT_ACTION without
// being called. The manager passes itself as the sender ahead of the engine's arguments.
template <typename Event, typename... Args>
HRESULT AnswerOrDefault(const Event &event, Args &&...args)
{
    return event ? event(std::forward<Args>(args)...) : INET_E_DEFAULT_ACTION;
}

} // namespace

// The options object lives exactly as long as the manager; UrlPolicy hands out a pointer into it.
TSecurityManager::TSecurityManager() : FUrlPolicyOptions(std::make_unique<TUrlPolicyOptions>()) {}

TSecurityManager::~TSecurityManager() = default;

HRESULT TSecurityManager::SetSecuritySite(IInternetSecurityMgrSite *Site)
{
    return AnswerOrDefault(FOnSetSecuritySite, this, Site);
}

HRESULT TSecurityManager::GetSecuritySite(IInternetSecurityMgrSite *&Site)
{
    // The out-parameter is cleared first, so with no handler the engine receives a null site
    // alongside the default-action result.
    Site = nullptr;
    return AnswerOrDefault(FOnGetSecuritySite, this, Site);
}

HRESULT TSecurityManager::MapUrlToZone(const QString &pwszUrl, DWORD &dwZone, DWORD dwFlags)
{
    return AnswerOrDefault(FOnMapUrlToZone, this, pwszUrl, dwZone, dwFlags);
}

HRESULT TSecurityManager::GetSecurityId(const QString &pwszUrl, void *pbSecurityId,
                                        DWORD &cbSecurityId, DWORD dwReserved)
{
    return AnswerOrDefault(FOnGetSecurityID, this, pwszUrl, pbSecurityId, cbSecurityId, dwReserved);
}

HRESULT TSecurityManager::ProcessUrlAction(const QString &pwszUrl, DWORD dwAction, void *pPolicy,
                                           DWORD cbPolicy, void *pContext, DWORD cbContext,
                                           DWORD dwFlags, DWORD dwReserved)
{
    // An assigned handler takes over every action completely, and the UrlPolicy options are then
    // not consulted at all.
    if (FOnProcessUrlAction)
        return FOnProcessUrlAction(this, pwszUrl, dwAction, pPolicy, cbPolicy, pContext, cbContext,
                                   dwFlags, dwReserved);
    const std::optional<DWORD> policy = PolicyFor(*FUrlPolicyOptions, dwAction);
    if (!policy)
        return INET_E_DEFAULT_ACTION;
    // A buffer shorter than a DWORD, or a null one, receives nothing and gets S_FALSE. The policy
    // was found but could not be returned.
    if (cbPolicy < sizeof(DWORD) || !pPolicy)
        return S_FALSE;
    // Copies the four bytes of the chosen policy into the engine's buffer; S_OK tells the engine
    // to use them.
    std::memcpy(pPolicy, &*policy, sizeof(DWORD));
    return S_OK;
}

HRESULT TSecurityManager::QueryCustomPolicy(const QString &pwszUrl, const TGUID &guidKey,
                                            void *&pPolicy, DWORD &cbPolicy, void *pContext,
                                            DWORD cbContext, DWORD dwReserved)
{
    return AnswerOrDefault(FOnQueryCustomPolicy, this, pwszUrl, guidKey, pPolicy, cbPolicy,
                           pContext, cbContext, dwReserved);
}

HRESULT TSecurityManager::SetZoneMapping(DWORD dwZone, const QString &lpszPattern, DWORD dwFlags)
{
    return AnswerOrDefault(FOnSetZoneMapping, this, dwZone, lpszPattern, dwFlags);
}

HRESULT TSecurityManager::GetZoneMappings(DWORD dwZone, IEnumString *&enumString, DWORD dwFlags)
{
    // Cleared for the same reason as the site in GetSecuritySite: without a handler, the engine
    // sees no enumerator.
    enumString = nullptr;
    return AnswerOrDefault(FOnGetZoneMappings, this, dwZone, enumString, dwFlags);
}
