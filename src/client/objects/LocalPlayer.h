#pragma once

#include "framework/core/declarations.h"
#include "framework/graphics/declarations.h"

#include "client/objects/Item.h"
#include "client/objects/Player.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class LocalPlayer;
using LocalPlayerPtr = stdext::shared_object_ptr<LocalPlayer>;

// The character the user controls. It steps ahead of the server ("prewalk") and walks to a chosen
// square on its own, retrying when the server cancels a step; it keeps the statistics, skills
// and inventory the server reports, announcing each change to scripts; and it draws the overlays
// that belong to the player alone (the ki-blast circle and the combo-queue strip).
class LocalPlayer : public Player {
public:
    static constexpr int kSkillCount = 7;
    static constexpr int kInventorySlotCount = 20;
    // The longest path handed to the session at once; the rest is planned on arrival.
    static constexpr size_t kMaxAutoWalkSteps = 127;
    // The highest retry count at which an automatic walk is still planned again after a cancelled
    // step or a failed search.
    static constexpr int kMaxAutoWalkRetries = 3;
    // The walk lock after a planned path or after death, and the block on a new plan.
    static constexpr int kAutoWalkBlockMs = 250;
    // Another direction than the last sent step waits this long for its confirmation.
    static constexpr int kOtherDirectionPrewalkTimeout = 1000;
    // The automap icon of a saga marker.
    static constexpr int kSagaMarkerIcon = 20;

    // A map square whose item the server switches on and off.
    struct SwitchTile {
        uint16_t offId = 0;
        uint16_t onId = 0;
        Position position;
        bool on = false;
    };

    // A monotonic millisecond clock that blocks a new plan shortly after a path was sent; tests
    // drive it by hand.
    using MillisClock = std::function<int64_t()>;

    LocalPlayer();
    ~LocalPlayer() override;

    bool isLocalPlayer() const override { return true; }

    // Walking.
    bool canWalk(Kzn::Direction direction, bool ignoreLock = false);
    void lockWalk(int millis);
    void unlockWalk() { m_walkLockExpiration = 0; }
    int64_t getWalkLockExpiration() const { return m_walkLockExpiration; }
    void preWalk(Kzn::Direction direction);
    bool autoWalk(const Position& destination, bool retry = false);
    void stopAutoWalk();
    bool retryAutoWalk();
    bool isPreWalking() const { return m_preWalking; }
    bool isSecondPreWalk() const { return m_secondPreWalk; }
    bool isLastPrewalkDone() const { return m_lastPrewalkDone; }
    void setLastPrewalkDone(bool done) { m_lastPrewalkDone = done; }
    const Position& getLastPrewalkDestination() const { return m_lastPrewalkDestination; }
    bool isAutoWalking() const { return m_autoWalkDestination.isValid(); }
    const Position& getAutoWalkDestination() const { return m_autoWalkDestination; }
    const Position& getLastAutoWalkPosition() const { return m_lastAutoWalkPosition; }
    int getAutoWalkRetries() const { return m_autoWalkRetries; }
    bool hasPendingAutoWalk() const;
    bool isServerWalking() const { return m_serverWalking; }
    void startServerWalking() { m_serverWalking = true; }
    void finishServerWalking() { m_serverWalking = false; }
    void setPrewalkTimeout(uint16_t timeout) { m_prewalkTimeout = timeout; }
    uint16_t getPrewalkTimeout() const { return m_prewalkTimeout; }
    void setMillisClock(MillisClock clock) { m_millisClock = std::move(clock); }
    // Whether the square lies within the part of the map the client keeps, on the player's floor.
    bool hasSight(const Position& pos) const;

    // The creature's operations, with the prewalk folded in.
    void walk(const Position& oldPos, const Position& newPos) override;
    void stopWalk() override;
    void onPositionChange(const Position& newPos, const Position& oldPos) override;
    void onAppear() override;
    void draw(const Point& dest, float scaleFactor, bool animate, LightView* lightView) override;
    void drawExtras(const Point& dest, bool useGray, const Rect& parentRect, const Rect& backRect, int drawFlags) override;
    bool isBlinded() const override { return m_blinded != 0; }

    // Statistics: each setter announces a change to scripts with the new values, then the old.
    void setSkill(int skill, int level, int levelPercent, double precisionPercent);
    void setBaseSkill(int skill, int baseLevel);
    void setHealth(double health, double maxHealth);
    void setFreeCapacity(double freeCapacity);
    void setTotalCapacity(double totalCapacity);
    void setExperience(double experience);
    void setExpToNextLevel(double expToNextLevel);
    void setLevel(double level, double levelPercent, double precisionPercent);
    void setMana(double mana, double maxMana);
    void setMagicLevel(double level, double levelPercent, double precisionPercent);
    void setSoul(double soul);
    void setStamina(double stamina);
    void setInventoryItem(int slot, const ItemPtr& item);
    void setSkivaneCooldown(int first, int second);
    void setBlinded(bool blinded);

    // Written by the statistics message without a change check.
    void setEnergy(double energy, double maxEnergy)
    {
        m_energy = energy;
        m_maxEnergy = maxEnergy;
    }
    void setExpBoost(double expBoost) { m_expBoost = expBoost; }
    void setBaseMagicLevel(double level) { m_baseMagicLevel = level; }
    void setTrainingStamina(double stamina) { m_trainingStamina = stamina; }
    void setRegenerationTime(double time) { m_regenerationTime = time; }
    void setLock(int64_t lock) { m_lock = lock; }
    void setMovementSteps(double steps) { m_movementSteps = steps; }
    void setMovementStepsBar(bool shown) { m_movementStepsBar = shown; }
    void setAttackSpeed(int speed) { m_attackSpeed = speed; }
    void setHealthGain(double gain, double ticks)
    {
        m_healthGain = gain;
        m_healthTicks = ticks;
    }
    void setManaGain(double gain, double ticks)
    {
        m_manaGain = gain;
        m_manaTicks = ticks;
    }
    void setPvpPoints(double points, double monthly, uint16_t events)
    {
        m_pvpPoints = points;
        m_pvpPointsMonthly = monthly;
        m_pvpEvents = events;
    }
    void setPvePoints(double points, double monthly)
    {
        m_pvePoints = points;
        m_pvePointsMonthly = monthly;
    }
    void setRage(int rage, int limit)
    {
        m_rage = rage;
        m_rageLimit = limit;
    }
    void setGroupId(uint8_t groupId) { m_groupId = groupId; }
    void setTutorialLanguage(uint8_t language) { m_tutorialLanguage = language; }
    void setFireOpals(int fireOpals) { m_fireOpals = fireOpals; }
    void setMovementSpeed(int speed) { m_movementSpeed = speed; }
    void setVocation(int vocation) { m_vocation = vocation; }
    void setBlessings(int blessings) { m_blessings = blessings; }
    void setPremium(bool premium) { m_premium = premium; }
    void setKnown(bool known) { m_known = known; }
    void setPending(bool pending) { m_pending = pending; }
    void setPartyLeader(bool leader) { m_partyLeader = leader; }
    void setPremiumTokens(uint32_t tokens) { m_premiumTokens = tokens; }
    void setGossamState(uint8_t state) { m_gossamState = state; }
    void setSpells(const std::vector<int>& spells) { m_spells = spells; }
    void setInHeaven(bool inHeaven) { m_inHeaven = inHeaven; }
    void setSoulState(bool soul) { m_isSoul = soul; }
    void setInPvPSituation(bool inPvp) { m_inPvPSituation = inPvp; }
    void setTenTimesDulvarPassive(bool on) { m_tenTimesDulvarPassive = on; }
    void setComboQueueTiles(uint8_t tiles) { m_comboQueueTiles = tiles; }
    void setComboQueueStates(uint8_t states) { m_comboQueueStates = states; }
    void setBonuses(const std::map<int32_t, float>& bonuses) { m_bonuses = bonuses; }

    // Invalid skills answer -1, invalid slots no item.
    int getSkillLevel(int skill) const;
    int getSkillBaseLevel(int skill) const;
    int getSkillLevelPercent(int skill) const;
    double getPrecisionSkillPercent(int skill) const;
    const ItemPtr& getInventoryItem(int slot) const;
    double getHealth() const { return m_health; }
    double getMaxHealth() const { return m_maxHealth; }
    double getFreeCapacity() const { return m_freeCapacity; }
    double getTotalCapacity() const { return m_totalCapacity; }
    double getExperience() const { return m_experience; }
    double getExpBoost() const { return m_expBoost; }
    double getExpToNextLevel() const { return m_expToNextLevel; }
    // The level the statistics report, which other creatures' level texts and difficulty
    // compare with (the creature level the map reports stays the creature's).
    double getLevel() const { return m_statLevel; }
    double getLevelPercent() const { return m_levelPercent; }
    double getPrecisionLevelPercent() const { return m_precisionLevelPercent; }
    double getMana() const { return m_mana; }
    double getMaxMana() const { return m_maxMana; }
    double getMagicLevel() const { return m_magicLevel; }
    double getMagicLevelPercent() const { return m_magicLevelPercent; }
    double getPrecisionMagicLevelPercent() const { return m_precisionMagicLevelPercent; }
    double getBaseMagicLevel() const { return m_baseMagicLevel; }
    double getSoul() const { return m_soul; }
    double getStamina() const { return m_stamina; }
    double getTrainingStamina() const { return m_trainingStamina; }
    double getRegenerationTime() const { return m_regenerationTime; }
    double getEnergy() const { return m_energy; }
    double getMaxEnergy() const { return m_maxEnergy; }
    int64_t getLock() const { return m_lock; }
    double getMovementSteps() const { return m_movementSteps; }
    bool isMovementStepsBarShown() const { return m_movementStepsBar; }
    int getAttackSpeed() const { return m_attackSpeed; }
    double getHealthGain() const { return m_healthGain; }
    double getHealthTicks() const { return m_healthTicks; }
    double getManaGain() const { return m_manaGain; }
    double getManaTicks() const { return m_manaTicks; }
    double getPvpPoints() const { return m_pvpPoints; }
    double getPvpPointsMonthly() const { return m_pvpPointsMonthly; }
    uint16_t getPvpEvents() const { return m_pvpEvents; }
    double getPvePoints() const { return m_pvePoints; }
    double getPvePointsMonthly() const { return m_pvePointsMonthly; }
    int getRage() const { return m_rage; }
    int getRageLimit() const { return m_rageLimit; }
    uint8_t getGroupId() const { return m_groupId; }
    uint8_t getTutorialLanguage() const { return m_tutorialLanguage; }
    int getFireOpals() const { return m_fireOpals; }
    int getMovementSpeed() const { return m_movementSpeed; }
    int getVocation() const { return m_vocation; }
    int getBlessings() const { return m_blessings; }
    bool isPremium() const { return m_premium; }
    bool isKnown() const { return m_known; }
    bool isPending() const { return m_pending; }
    bool isPartyLeader() const { return m_partyLeader; }
    uint32_t getPremiumTokens() const { return m_premiumTokens; }
    uint8_t getGossamState() const { return m_gossamState; }
    bool wasUnblinded() const { return m_unblinded != 0; }
    void clearUnblinded() { m_unblinded = 0; }
    const std::vector<int>& getSpells() const { return m_spells; }
    bool getInHeaven() const { return m_inHeaven; }
    bool isSoul() const { return m_isSoul; }
    bool isInPvPSituation() const { return m_inPvPSituation; }
    bool isTenTimesDulvarPassive() const { return m_tenTimesDulvarPassive; }
    uint8_t getComboQueueTiles() const { return m_comboQueueTiles; }
    uint8_t getComboQueueStates() const { return m_comboQueueStates; }
    int getSkivaneCooldownFirst() const { return m_skivaneCooldown[0]; }
    int getSkivaneCooldownSecond() const { return m_skivaneCooldown[1]; }
    // 0 for a bonus the server has not reported.
    float getBonusSkill(int32_t type) const;

    // Chest states by chest key, kept for the tile reader.
    void setChestState(uint16_t key, uint8_t state) { m_chestStates[key] = state; }
    void clearChestStates() { m_chestStates.clear(); }
    const std::map<uint16_t, uint8_t>& getChestStates() const { return m_chestStates; }

    // The switched squares: the server turns an entry on or off, the draw puts the matching
    // item on its square.
    void setSwitchTile(uint16_t key, bool on) { m_switchTiles[key].on = on; }
    const std::map<uint16_t, SwitchTile>& getSwitchTiles() const { return m_switchTiles; }
    void updateSwitchTiles();

    // The ki-blast circle drawn above the player: states 1 to 4 hide that overlay.
    void setKiBlastCircle(int state);
    int getKiBlastState() const { return m_kiBlastState; }
    void drawComboQueue(const Point& dest, const Rect& barRect);

    // Saga markers on the automap: at most two, each on every floor.
    void setSagaMarkers(
        uint16_t saga, uint8_t count, const std::array<Position, 2>& positions, const std::array<std::string, 2>& descriptions);
    void clearSagaMarkers();
    int getSaga() const { return m_saga; }
    uint8_t getSagaMarkerCount() const { return m_sagaMarkerCount; }
    const std::array<Position, 2>& getSagaMarkerPositions() const { return m_sagaMarkerPositions; }
    const std::array<std::string, 2>& getSagaMarkerDescriptions() const { return m_sagaMarkerDescriptions; }

protected:
    void updateWalkOffset(int pixelsWalked) override;
    void updateWalk() override;
    void terminateWalk() override;

private:
    // The step duration of the step walked, unrounded.
    int stepDuration(bool ignoreDiagonal);
    void handleAutoWalkPath(const Creature::MapAccess::WalkPath& result);
    void scheduleAutoWalk(int delay);
    void cancelServerWalkEnd();
    void changeSagaFlags(bool add);
    int64_t monotonicMillis() const;

    Position m_lastPrewalkDestination;
    Position m_autoWalkDestination;
    Position m_lastAutoWalkPosition;
    int32_t m_autoWalkRetries = 0;
    int64_t m_autoWalkBlockedUntil = 0;
    ScheduledEventPtr m_serverWalkEndEvent;
    ScheduledEventPtr m_autoWalkEvent;
    int64_t m_walkLockExpiration = 0;
    bool m_preWalking = false;
    bool m_lastPrewalkDone = true;
    bool m_secondPreWalk = false;
    bool m_serverWalking = false;
    MillisClock m_millisClock;

    TexturePtr m_kiBlastBottom;
    std::array<TexturePtr, 4> m_kiBlastOverlays;
    int32_t m_kiBlastState = 0;

    bool m_premium = false;
    bool m_known = false;
    bool m_pending = false;
    bool m_partyLeader = false;
    std::array<ItemPtr, kInventorySlotCount> m_inventory;
    std::array<int32_t, kSkillCount> m_skillLevel;
    std::array<int32_t, kSkillCount> m_skillBaseLevel;
    std::array<int32_t, kSkillCount> m_skillLevelPercent;
    std::array<double, kSkillCount> m_skillPrecisionPercent;
    std::vector<int> m_spells;
    std::map<uint16_t, uint8_t> m_chestStates;
    std::map<uint16_t, SwitchTile> m_switchTiles;
    std::map<int32_t, float> m_bonuses;
    int32_t m_vocation = 0;
    int32_t m_blessings = 0;
    uint32_t m_premiumTokens = 0;
    uint8_t m_blinded = 0;
    uint8_t m_unblinded = 0;
    uint8_t m_gossamState = 0;
    double m_energy = -1;
    double m_maxEnergy = -1;
    double m_freeCapacity = -1;
    double m_totalCapacity = -1;
    double m_experience = -1;
    double m_expBoost = 0;
    double m_expToNextLevel = 0;
    double m_statLevel = -1;
    double m_levelPercent = -1;
    double m_precisionLevelPercent = -1;
    double m_mana = -1;
    double m_maxMana = -1;
    double m_magicLevel = -1;
    double m_magicLevelPercent = -1;
    double m_precisionMagicLevelPercent = -1;
    double m_baseMagicLevel = -1;
    double m_soul = -1;
    double m_stamina = -1;
    double m_regenerationTime = -1;
    double m_health = -1;
    double m_maxHealth = -1;
    int64_t m_lock = -1;
    double m_trainingStamina = -1;
    double m_movementSteps = -1;
    int32_t m_attackSpeed = 0;
    bool m_movementStepsBar = false;
    double m_healthGain = -1;
    double m_healthTicks = -1;
    double m_manaGain = -1;
    double m_manaTicks = -1;
    int32_t m_saga = 0;
    uint8_t m_sagaMarkerCount = 1;
    std::array<Position, 2> m_sagaMarkerPositions { Position(0, 0, 0), Position(0, 0, 0) };
    std::array<std::string, 2> m_sagaMarkerDescriptions;
    double m_pvpPoints = -1;
    double m_pvpPointsMonthly = -1;
    uint16_t m_pvpEvents = 0;
    double m_pvePoints = -1;
    double m_pvePointsMonthly = -1;
    int32_t m_rage = -1;
    int32_t m_rageLimit = -1;
    uint8_t m_groupId = 1;
    uint8_t m_tutorialLanguage = 1;
    uint16_t m_prewalkTimeout = 30;
    bool m_tenTimesDulvarPassive = false;
    bool m_inHeaven = false;
    bool m_isSoul = false;
    bool m_inPvPSituation = false;
    int32_t m_fireOpals = 0;
    int32_t m_movementSpeed = 0;
    std::array<int32_t, 2> m_skivaneCooldown {};
    uint8_t m_comboQueueTiles = 0;
    uint8_t m_comboQueueStates = 0;
};
