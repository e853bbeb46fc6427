#pragma once

#include "framework/ksml/declarations.h"
#include "framework/luaengine/LuaObject.h"
#include "framework/ui/declarations.h"

#include <cstddef>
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
    // In the header: each child a pass moves asks its parent's layout for a later pass, which
    // after the first is already scheduled.
    void updateLater()
    {
        if (!isUpdateDisabled() && !m_updateScheduled && m_parentWidget)
            scheduleUpdate();
    }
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

    // Calls place(child) on each child of the parent's list `children`, the last first when
    // reversed, until it answers false, walking the parent's own list: a pass over thousands of
    // children must not copy it. Scripts can change the list during a pass only from a child's own
    // layout, so such a child alone is held while it is placed and the list checked after it; a
    // list that changed ends the pass and asks for another, which places the list as it is then.
    // False when the list changed. In the header, so that place is inlined into the walk; the list
    // is a parameter, so that this header needs no more than the widget's declaration.
    template <class Children, class Place> bool placeChildren(const Children& children, bool reversed, Place&& place)
    {
        const size_t count = children.size();
        if (count == 0)
            return true;
        // Stepped rather than indexed: each index into the list works out its block again.
        auto it = reversed ? children.end() - 1 : children.begin();
        for (size_t n = 0; n < count; ++n) {
            const size_t i = reversed ? count - 1 - n : n;
            auto* const child = it->get();
            std::remove_cv_t<std::remove_reference_t<decltype(*it)>> held;
            if (child->getLayout())
                held = *it;
            const bool goOn = place(*child);
            if (held) {
                if (children.size() != count || children[i].get() != child) {
                    updateLater();
                    return false;
                }
                // A list changed and restored meanwhile keeps its slots but not its iterators.
                it = children.begin() + static_cast<std::ptrdiff_t>(i);
            }
            if (!goOn)
                return true;
            if (n + 1 == count)
                break;
            if (reversed)
                --it;
            else
                ++it;
        }
        return true;
    }

private:
    void scheduleUpdate();

protected:
    int m_updateDisabled = 0;
    bool m_updating = false;
    bool m_updateScheduled = false;
    UIWidgetPtr m_parentWidget;
};
