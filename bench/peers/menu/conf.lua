-- The animated menu: a 1280x720 window, presented with vsync.
function love.conf(t)
    t.identity = "knack-peer"
    t.window.title = "menu"
    t.window.width = 1280
    t.window.height = 720
    t.window.vsync = 1
    t.window.resizable = false
    for _, name in ipairs({"audio", "sound", "physics", "joystick", "video", "touch", "thread"}) do
        t.modules[name] = false
    end
end
