#pragma once

#include "framework/stdext/packed_storage.h"
#include "framework/util/Color.h"
#include "framework/core/declarations.h"
#include "framework/graphics/CachedText.h"

#include "client/objects/ItemEffect.h"
#include "client/objects/Thing.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Item;
class OutputBinaryTree;
using ItemPtr = stdext::shared_object_ptr<Item>;
using ItemVector = std::vector<ItemPtr>;
using OutputBinaryTreePtr = stdext::shared_object_ptr<OutputBinaryTree>;

// One object on a square, in a container window, in the inventory or in a widget. It names its
// picture by client id and its item type by server id, carries a count or fluid kind, a few
// attributes, optional contents and special effect, and the state of its animation.
class Item : public Thing {
public:
    // Keys of the attributes; those of the map files' item records are kept as they are.
    enum Attr : uint8_t {
        AttrEnd = 0,
        AttrActionId = 4,
        AttrUniqueId = 5,
        AttrText = 6,
        AttrDesc = 7,
        AttrTeleDest = 8,
        AttrHouseDoorId = 10,
        AttrSubType = 12,
        AttrDoorId = 14,
        AttrCount = 15,
        AttrContainerItems = 23,
        AttrCharges = 22,
    };

    // The node type of an item in the map files.
    static constexpr uint8_t kItemNode = 6;

    Item();
    ~Item() override;

    static ItemPtr create(int clientId);
    static ItemPtr createKsb(int serverId);
    virtual ItemPtr clone();

    void draw(const Point& dest, float scaleFactor, bool animate, LightView* lightView) override;
    void drawToImage(const Point& dest, const ImagePtr& image) override;

    void setId(uint32_t id) override;
    uint32_t getId() const override { return m_clientId; }
    bool isItem() const override { return true; }
    const ThingTypePtr& getThingType() const override;
    ThingType* getRawThingType() const override;
    int getExactSize(
        int layer, int xPattern, int yPattern, int zPattern, int animationPhase, uint8_t frameGroupType = Kzn::FrameGroupIdle) override;
    void onAppear() override;
    void onDisappear() override;

    virtual bool isLootItem() const { return false; }
    virtual void setInfoMap(const std::map<std::string, std::string>&) { }
    virtual std::map<std::string, std::string> getInfoMap() const { return {}; }

    uint16_t getServerId() const { return m_serverId; }
    void setCount(int count) { m_countOrSubType = static_cast<uint16_t>(count); }
    int getCount() const;
    int getSubType() const;
    // What the count field holds, whatever the type makes of it.
    int getCountOrSubType() const { return m_countOrSubType; }
    std::string getName() const;

    uint16_t getActionId() const { return m_attribs.get<uint16_t>(AttrActionId); }
    void setActionId(uint16_t actionId) { m_attribs.set(AttrActionId, actionId); }
    uint16_t getUniqueId() const { return m_attribs.get<uint16_t>(AttrUniqueId); }
    void setUniqueId(uint16_t uniqueId) { m_attribs.set(AttrUniqueId, uniqueId); }
    std::string getText() const { return m_attribs.get<std::string>(AttrText); }
    void setText(const std::string& text) { m_attribs.set(AttrText, text); }
    std::string getDescription() const { return m_attribs.get<std::string>(AttrDesc); }
    void setDescription(const std::string& description) { m_attribs.set(AttrDesc, description); }
    Position getTeleportDestination() const;
    void setTeleportDestination(const Position& position) { m_attribs.set(AttrTeleDest, position); }
    uint8_t getDoorId() const { return m_attribs.get<uint8_t>(AttrDoorId); }
    void setDoorId(uint8_t doorId) { m_attribs.set(AttrDoorId, doorId); }
    bool hasAttribute(uint8_t key) const { return m_attribs.has(key); }

    bool isStash() const { return m_stash; }
    void setStash(bool stash) { m_stash = stash; }
    bool isVirtual() const { return m_virtual; }
    void setVirtual(bool isVirtual) { m_virtual = isVirtual; }
    bool canBeOpened() const { return m_canBeOpened; }
    void setCanBeOpened(bool canBeOpened) { m_canBeOpened = canBeOpened; }
    int getLockState() const { return m_lockState; }
    void setLockState(int lockState) { m_lockState = lockState; }
    const std::string& getCustomName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& getLabel() const { return m_label; }
    void setLabel(const std::string& label);
    // Built at its first use: most items never show a label, and a text's glyph buffers would
    // cost every item of a map description two allocations.
    CachedText& getLabelText();

    Color getColor() const { return m_color; }
    void setColor(const Color& color) { m_color = color; }

    bool isSynchronousAnimation() const { return m_synchronousAnimation; }
    void setSynchronousAnimation(bool synchronous) { m_synchronousAnimation = synchronous; }

    const SpecialEffectPtr& getSpecialEffect() const { return m_specialEffect; }
    // None (-1) when the item has no special effect.
    int getSpecialEffectType() const { return m_specialEffect ? static_cast<int>(m_specialEffect->getType()) : -1; }
    void setSpecialEffect(int type, int64_t value);

    // Contents. An index outside the list is ignored and the getter answers no item.
    ItemVector getContainerItems() const { return m_containerItems; }
    ItemPtr getContainerItem(int index) const;
    void addContainerItem(const ItemPtr& item) { m_containerItems.push_back(item); }
    void addContainerItemIndexed(const ItemPtr& item, int index);
    void removeContainerItem(int index);
    void clearContainerItems() { m_containerItems.clear(); }

    // The chest's opening animation shows client ids first..last, each for a number of phases.
    void startIdCycle();
    bool isIdCycleRunning() const { return m_idCycleRunning; }

    // The patterns of the thing type this item draws with.
    void calculatePatterns(int& xPattern, int& yPattern, int& zPattern) const;
    int getAnimationPhase(bool animate);

    // Map-file records: the attributes of an item node (its server id already read), and the whole
    // node with its contents.
    void unserializeItem(const BinaryTreePtr& node);
    void serializeItem(const OutputBinaryTreePtr& out) const;

protected:
    void copyFrom(const Item& other);

private:
    // The same with the idle frame group already at hand (null when the type has none): drawing
    // asks for it once per item.
    void calculatePatterns(const FrameGroup* idle, int& xPattern, int& yPattern, int& zPattern) const;
    int getAnimationPhase(const FrameGroup* idle, bool animate);
    void stepIdCycle();

    SpecialEffectPtr m_specialEffect;
    uint16_t m_clientId = 0;
    uint16_t m_serverId = 0;
    uint16_t m_countOrSubType = 1;
    stdext::packed_storage<uint8_t> m_attribs;
    ItemVector m_containerItems;
    Color m_color;
    bool m_synchronousAnimation = true;
    bool m_stash = false;
    bool m_cycleProgressed = false;
    uint8_t m_phase = 0;
    uint64_t m_lastPhaseChange = 0;
    bool m_idCycleRunning = false;
    uint16_t m_idCycleFirstId = 0;
    uint16_t m_idCycleLastId = 0;
    uint16_t m_idCycleLoops = 0;
    uint16_t m_idCycleLastPhase = 0;
    std::map<uint16_t, uint16_t> m_idCycleLoopsById;
    int m_lockState = 0;
    bool m_canBeOpened = false;
    bool m_virtual = false;
    std::string m_name;
    std::string m_label;
    std::unique_ptr<CachedText> m_labelText;
};
