-- Headless: no window, no display, no sound device.
function love.conf(t)
    dofile(love.filesystem.getSource() .. "/../common/headless_conf.lua")(t)
end
