#pragma once

#include "framework/ksml/declarations.h"
#include "framework/luaengine/LuaObject.h"
#include "framework/ui/declarations.h"

#include <type_traits>

// Places the children of its parent widget. An update runs at once unless updates are
// disabled; one asked for while an update runs is deferred to the dispatcher, queued once.
class UILayout : public LuaObject {
public:
    explicit UILayout(UIWidgetPtr parentWidget = nullptr);
    ~UILayout() override;

    virtual void applyStyle(const KSMLNodePtr& styleNode);
    virtual void addWidget(const UIWidgetPtr& widget);
    virtual void removeWidget(const UIWidgetPtr& widget);
    virtual bool isUIAnchorLayout() const { return false; }
    virtual bool isUIBoxLayout() const { return false; }
    virtual bool isUIHorizontalLayout() const { return false; }
    virtual bool isUIVerticalLayout() const { return false; }
    virtual bool isUIGridLayout() const { return false; }

    void update();
    void updateLater();
    void disableUpdates() { ++m_updateDisabled; }
    void enableUpdates()
    {
        if (m_updateDisabled > 0)
            --m_updateDisabled;
    }
    void setParent(const UIWidgetPtr& parentWidget);
    const UIWidgetPtr& getParentWidget() const { return m_parentWidget; }
    bool isUpdateDisabled() const { return m_updateDisabled > 0; }
    bool isUpdating() const { return m_updating; }
    bool isUpdateScheduled() const { return m_updateScheduled; }

protected:
    // Whether any child's rectangle changed.
    virtual bool internalUpdate();

    // Calls place(child) on each child of the parent, the last first when reversed, until it
    // answers false, walking the parent's own list: a pass over thousands of children must not
    // copy it. Scripts can change the list during a pass only from a child's own layout, so such
    // a child alone is held while it is placed and the list checked after it; a list that changed
    // ends the pass and asks for another, which places the list as it is then. False when the
    // list changed.
    template <class Place> bool placeChildren(bool reversed, Place&& place)
    {
        return walkChildren(
            reversed, [](void* context, UIWidget& child) { return (*static_cast<std::remove_reference_t<Place>*>(context))(child); },
            &place);
    }

private:
    bool walkChildren(bool reversed, bool (*place)(void*, UIWidget&), void* context);

protected:
    int m_updateDisabled = 0;
    bool m_updating = false;
    bool m_updateScheduled = false;
    UIWidgetPtr m_parentWidget;
};
