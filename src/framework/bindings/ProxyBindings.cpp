/*
 * Lets Lua scripts manage the client's proxies through the g_proxy table, each entry forwarding to
 * the one global ProxyManager.
 */
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/proxy/ProxyManager.h"
#include "framework/bindings/BindingAreas.h"

// Priority is given when a proxy is added but not when it is removed: host and port name a plain
// proxy, and an extended one needs its destinationPort as well.
void registerProxyBindings()
{
    // Both listing calls use "host:port" as the key, so host h on port 80 is found under "h:80". A
    // Lua table keeps one value for a key, so a listing cannot show two entries with the same host
    // and port.
    g_lua.declareSingleton("g_proxy");
    // g_proxy.addProxy(host, port, priority)
    g_lua.exposeSingletonMethod("g_proxy", "addProxy", &ProxyManager::addProxy, &g_proxy);
    // g_proxy.addExtendedProxy(host, port, destinationPort, priority)
    g_lua.exposeSingletonMethod("g_proxy", "addExtendedProxy", &ProxyManager::addExtendedProxy, &g_proxy);
    // g_proxy.removeProxy(host, port)
    g_lua.exposeSingletonMethod("g_proxy", "removeProxy", &ProxyManager::removeProxy, &g_proxy);
    // g_proxy.removeExtendedProxy(host, port, destinationPort)
    g_lua.exposeSingletonMethod("g_proxy", "removeExtendedProxy", &ProxyManager::removeExtendedProxy, &g_proxy);
    // g_proxy.clear()
    g_lua.exposeSingletonMethod("g_proxy", "clear", &ProxyManager::clear, &g_proxy);
    // g_proxy.setMaxActiveProxies(count)
    g_lua.exposeSingletonMethod("g_proxy", "setMaxActiveProxies", &ProxyManager::setMaxActiveProxies, &g_proxy);
    // g_proxy.getProxies() -> {"host:port" = ping, ...}
    g_lua.exposeSingletonMethod("g_proxy", "getProxies", &ProxyManager::getProxies, &g_proxy);
    // g_proxy.getProxiesDebugInfo() -> {"host:port" = text, ...}
    g_lua.exposeSingletonMethod("g_proxy", "getProxiesDebugInfo", &ProxyManager::getProxiesDebugInfo, &g_proxy);
    // g_proxy.getPing() -> milliseconds
    g_lua.exposeSingletonMethod("g_proxy", "getPing", &ProxyManager::getPing, &g_proxy);
}
