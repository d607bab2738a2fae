/*
 * Finds a panel's labels by name and writes a score after the designed text, which awake captures
 * once so that show rebuilds the whole label instead of appending to the previous number.
 */
#include "app/snake/PanelLabels.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Widgets.h"

#include <string>

engine::Label* PanelLabels::child(engine::GameObject& panel, std::string_view name)
{
    engine::GameObject* object = panel.findChild(name);
    engine::Label* label = object ? object->getComponent<engine::Label>() : nullptr;
    if (!label)
        panel.scene().log().warning(panel.name() + ": no label \"" + std::string(name) + "\"");
    return label;
}

void PrefixedScorePanel::awake()
{
    label_ = PanelLabels::child(gameObject(), labelName_);
    if (label_)
        prefix_ = label_->text;
}

void PrefixedScorePanel::show(std::int32_t value)
{
    // Stored even without a label, so shown() still reports it.
    value_ = value;
    if (label_)
        label_->text = prefix_ + std::to_string(value);
}
