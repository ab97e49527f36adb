-- The settings of a LÖVE program that runs without a window, a display or a
-- sound device: only the modules a simulation needs are loaded.
return function(t)
    t.identity = "knack-peer"
    t.console = false
    t.window = false
    for _, name in ipairs({"audio", "sound", "graphics", "window", "image", "font", "video", "joystick",
                           "keyboard", "mouse", "touch", "system", "thread", "event"}) do
        t.modules[name] = false
    end
    t.modules.physics = true
    t.modules.timer = true
    t.modules.math = true
    t.modules.data = true
end
