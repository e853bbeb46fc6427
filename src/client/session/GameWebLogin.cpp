/*
 * Runs the account login and the game token request on the async dispatcher and brings each answer
 * back to Lua. Both take the same path: the entry method copies its strings into a task, a run
 * method sends the requests and hands a result struct to a callback, and the callback posts an
 * event in which g_game turns that result into Lua handler calls. The run methods work from their
 * parameters alone and use no member of the game, so a result reaches it only through the posted
 * event.
 */
#include "framework/core/AsyncDispatcher.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaCallbacks.h"

#include "client/protocol/LoginPacket.h"
#include "client/session/Game.h"

#include <utility>

namespace {

constexpr const char* kNoCharacters = "The account service listed no characters for the account.";

} // namespace

// The task captures copies because the caller's references may be gone when it runs; the lambda is
// mutable so that wipe can change its password.
void Game::loginAuth(const std::string& login, const std::string& password)
{
    // The future is dropped: nothing waits, the result comes back as a posted event.
    (void)g_asyncDispatcher.schedule([login = std::string(login), password = std::string(password)]() mutable {
        runWebLogin(login, password, [](WebLoginResult&& result) {
            g_dispatcher.addEventFromThread([result = std::move(result)] { g_game.processWebLoginResult(result); });
        });
        LoginPacket::wipe(password);
    });
}

// Each call takes a new id, which travels through the task and the result to onGameToken, so a
// caller with several requests under way can tell the answers apart.
uint32_t Game::requestGameToken(
    const std::string& login, const std::string& password, const std::string& server, const std::string& characterName)
{
    const int requestId = ++m_gameTokenRequestId;
    (void)g_asyncDispatcher.schedule([task = GameTokenTask { login, password, server, characterName, requestId }]() mutable {
        runGameTokenRequest(task, [](GameTokenResult&& result) {
            g_dispatcher.addEventFromThread([result = std::move(result)] { g_game.processGameToken(result); });
        });
        LoginPacket::wipe(task.password);
    });
    return static_cast<uint32_t>(requestId);
}

void Game::runWebLogin(const std::string& login, const std::string& password, const WebLoginPost& post)
{
    WebApi::LoginRecord record;
    record.login = login;
    record.password = password;

    // Each request runs whatever the one before it made of its answer.
    WebApi::sendAccountAuthRequest(record);
    WebApi::sendSessionInfoRequest(record);
    WebApi::sendAccountCharactersRequest(record);
    // All three requests work on this one record, so the credentials go only after the last of
    // them.
    LoginPacket::wipe(record.password);
    LoginPacket::wipe(record.accessToken);
    record.login.clear();

    WebLoginResult result;
    result.characters.reserve(record.characters.size());
    for (WebApi::Character& character : record.characters)
        result.characters.emplace_back(character.id, std::move(character.name), std::move(character.server));
    result.proxies.reserve(record.relays.size());
    for (WebApi::Relay& relay : record.relays)
        result.proxies.emplace_back(std::move(relay.host), static_cast<uint16_t>(relay.port), relay.priority);
    // The strings of these lists were moved out above; the hollow entries are dropped before the
    // record travels on as result.account.
    record.characters.clear();
    record.relays.clear();
    result.account = std::move(record);
    post(std::move(result));
}

// A character list wins over a message, and a message over a failure text. The proxies are
// announced only along with a list, and after it.
void Game::processWebLoginResult(const WebLoginResult& result)
{
    const WebApi::LoginRecord& account = result.account;
    if (!result.characters.empty()) {
        g_lua.callGlobalHandler("g_game", "onWebCharacterList", result.characters, account.premiumDaysLeft, account.premiumExpiresAt,
            account.warningCount, account.warningReason, account.warningsToBan, account.remainingWarningsToBan);
        g_logger.info("Hey");
        g_lua.callGlobalHandler("g_game", "onWebProxyList", result.proxies);
    } else if (!account.message.empty()) {
        g_lua.callGlobalHandler("g_game", "onWebAuthError", account.message);
    } else {
        // Neither a list nor a refusal: the player hears why, at once, instead of nothing.
        g_lua.callGlobalHandler("g_game", "onWebAuthError", account.failure.empty() ? std::string(kNoCharacters) : account.failure);
    }
}

void Game::runGameTokenRequest(const GameTokenTask& task, const GameTokenPost& post)
{
    WebApi::GameTokenRecord record;
    record.login = task.login;
    record.password = task.password;
    record.server = task.server;
    record.characterName = task.characterName;

    WebApi::sendGameTokenRequest(record);
    // This is the record's own copy; the task's copy is wiped by the lambda in requestGameToken
    // once this method has returned.
    LoginPacket::wipe(record.password);

    post(GameTokenResult { task.requestId, std::move(record.token), std::move(record.message), record.httpStatus });
}

void Game::processGameToken(const GameTokenResult& result)
{
    g_lua.callGlobalHandler("g_game", "onGameToken", result.requestId, result.token, result.message, result.httpStatus);
}
