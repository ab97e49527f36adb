-- A menu screen like the game's, for the menu benchmark: the night-blue
-- background, two glow discs, the ground, nine emoji pictures, the title and
-- subtitle, three buttons with their captions, and three rain emitters of 60
-- drops a second each, drawn every frame at 60 Hz for a number of seconds.
-- Arguments (KEY=VALUE): seconds=S (default 10); emoji=DIR, a folder of PNG
-- pictures named after the art below (the benchmark writes them from the
-- game's own emoji font); pictures that are missing are left out.
-- pace=0 leaves the 60 Hz to vsync alone. Prints "check frames=N" at the end.
local T = dofile(love.filesystem.getSource() .. "/../common/timing.lua")

local W, H = 1280, 720
local PPU = 72               -- pixels per world unit: the view is 10 units high
local FONTS = "/usr/share/fonts/truetype/dejavu/"

local function hex(s, alpha)
    local r, g, b = tonumber(s:sub(1, 2), 16), tonumber(s:sub(3, 4), 16), tonumber(s:sub(5, 6), 16)
    local a = #s >= 8 and tonumber(s:sub(7, 8), 16) / 255 or (alpha or 1)
    return {r / 255, g / 255, b / 255, a}
end

-- World units (origin at the centre, y up) to window pixels.
local function sx(x) return W / 2 + x * PPU end
local function sy(y) return H / 2 - y * PPU end

-- A file outside the program's folder, read as LÖVE file data.
local function fileData(path)
    local f = io.open(path, "rb")
    if not f then return nil end
    local bytes = f:read("*a")
    f:close()
    return love.filesystem.newFileData(bytes, path:match("[^/]+$"))
end

local ART = {  -- id, x, y, size (world units), rotation (degrees)
    {"artDoor", -7.5, -3.05, 1.9, 0}, {"artBox", -5.8, -3.6, 1.1, -8}, {"artBasket", 5.7, -3.65, 1.1, 0},
    {"artFlower", -3.2, -3.75, 0.8, 0}, {"artApple", -7.6, 3.9, 1.0, 14}, {"artDonut", 7.5, 2.5, 0.95, -18},
    {"artSword", -7.7, 0.6, 0.95, 35}, {"artIce", 7.5, -0.4, 0.8, 10}, {"artQuestion", 3.1, -3.7, 0.75, -12},
}

-- Buttons and labels in view pixels from the lower-left corner: x, y, w, h.
local BUTTONS = {
    {490, 290, 300, 90, hex("3b82f6"), "Play", 44, true},
    {540, 184, 200, 60, hex("475569"), "Start over", 28, false},
    {1090, 644, 170, 56, hex("475569"), "Settings", 28, true},
}

local RAIN_X = {-6, 0, 6}
local RAIN_Y, RAIN_RATE, RAIN_SPEED, RAIN_LIFE, RAIN_SIZE = 5.4, 60, 3, 1.2, 0.12
local MAX_DROPS = 3 * 200

function love.run()
    local opt = T.options()
    local seconds = tonumber(opt.seconds) or 10
    local pace = opt.pace ~= "0"  -- pace=0: vsync alone holds the frames back
    local g = love.graphics

    local function font(file, size)
        local data = fileData(FONTS .. file)
        return data and g.newFont(data, size) or g.newFont(size)
    end
    local fonts = {
        title = font("DejaVuSans-Bold.ttf", 80), subtitle = font("DejaVuSans.ttf", 28),
        [44] = font("DejaVuSans-Bold.ttf", 44), [28] = font("DejaVuSans.ttf", 28),
        bold28 = font("DejaVuSans-Bold.ttf", 28),
    }
    local pictures = {}
    for i, a in ipairs(ART) do
        local data = opt.emoji and fileData(opt.emoji .. "/" .. a[1] .. ".png")
        if data then pictures[i] = g.newImage(love.image.newImageData(data)) end
    end

    local background, glow, glowInner = hex("22324a"), hex("3b5b8a40"), hex("4a6fa530")
    local ground, groundEdge = hex("182538"), hex("3b5b8a")
    local titleColor, subtitleColor, rainColor = hex("ffd65a"), hex("d8e2f0"), hex("9cc7ff")

    -- The rain: one pool of drops in flat arrays, no garbage per frame.
    local px, py, vx, vy, age, life, size = {}, {}, {}, {}, {}, {}, {}
    for i = 1, MAX_DROPS do px[i], py[i], vx[i], vy[i], age[i], life[i], size[i] = 0, 0, 0, 0, 0, 1, 0 end
    local drops, carry = 0, {0, 0, 0}
    local random = love.math.random
    local function emit(ox, count)
        for _ = 1, count do
            if drops >= MAX_DROPS then return end
            drops = drops + 1
            local i = drops
            px[i], py[i] = ox + (random() - 0.5) * 6, RAIN_Y + 0.1
            vx[i], vy[i] = RAIN_SPEED * 0.08, -RAIN_SPEED * (0.9 + 0.3 * random())
            age[i], life[i], size[i] = 0, RAIN_LIFE * (0.7 + 0.3 * random()), RAIN_SIZE * (0.7 + 0.6 * random())
        end
    end
    local function update(dt)
        for k = 1, 3 do
            carry[k] = carry[k] + RAIN_RATE * dt
            local n = math.floor(carry[k])
            carry[k] = carry[k] - n
            emit(RAIN_X[k], n)
        end
        local i = 1
        while i <= drops do
            age[i] = age[i] + dt
            if age[i] >= life[i] then
                px[i], py[i], vx[i], vy[i], age[i], life[i], size[i] =
                    px[drops], py[drops], vx[drops], vy[drops], age[drops], life[drops], size[drops]
                drops = drops - 1
            else
                px[i], py[i] = px[i] + vx[i] * dt, py[i] + vy[i] * dt
                i = i + 1
            end
        end
    end

    local function button(b)
        local x, y, w, h = b[1], H - b[2] - b[4], b[3], b[4]
        local c = b[5]
        g.setColor(c[1] * 0.6, c[2] * 0.6, c[3] * 0.6, 1)
        g.rectangle("fill", x, y + 4, w, h, 14, 14)
        g.setColor(c)
        g.rectangle("fill", x, y, w, h, 14, 14)
        g.setColor(1, 1, 1, 0.12)
        g.rectangle("fill", x + 4, y + 3, w - 8, h * 0.42, 12, 12)
        local f = b[8] and (b[7] == 44 and fonts[44] or fonts.bold28) or fonts[28]
        g.setFont(f)
        g.setColor(1, 1, 1, 1)
        g.printf(b[6], x, y + (h - f:getHeight()) / 2, w, "center")
    end

    local function draw()
        g.clear(background)
        g.setColor(glow)
        g.circle("fill", sx(0), sy(1.2), 3.75 * PPU)
        g.setColor(glowInner)
        g.circle("fill", sx(0), sy(1.2), 2.5 * PPU)
        g.setColor(ground)
        g.rectangle("fill", sx(-9), sy(-4.75 + 0.45), 18 * PPU, 0.9 * PPU)
        g.setColor(groundEdge)
        g.rectangle("fill", sx(-9), sy(-4.28 + 0.03), 18 * PPU, 0.06 * PPU)
        g.setColor(1, 1, 1, 1)
        for i, a in ipairs(ART) do
            local img = pictures[i]
            if img then
                local k = a[4] * PPU / img:getWidth()
                g.draw(img, sx(a[2]), sy(a[3]), -math.rad(a[5]), k, k, img:getWidth() / 2, img:getHeight() / 2)
            end
        end
        g.setFont(fonts.title)
        g.setColor(titleColor)
        g.printf("Twenty Tricks", 280, H - 480 - 65 - fonts.title:getHeight() / 2, 720, "center")
        g.setFont(fonts.subtitle)
        g.setColor(subtitleColor)
        g.printf("Twenty riddles. None of them is what it seems.", 280, H - 428 - 25 - fonts.subtitle:getHeight() / 2,
                 720, "center")
        for _, b in ipairs(BUTTONS) do button(b) end
        -- The rain: each drop a thin quad along its way, fading at its end.
        local r, gr, b = rainColor[1], rainColor[2], rainColor[3]
        for i = 1, drops do
            local k = age[i] / life[i]
            g.setColor(r, gr, b, k < 0.7 and 1 or (1 - k) / 0.3)
            local s = math.max(1, size[i] * PPU)
            local len, half = s * 4, math.max(1, s * 0.3) / 2
            local speed = math.sqrt(vx[i] * vx[i] + vy[i] * vy[i])
            local dx, dy = vx[i] / speed, -vy[i] / speed   -- window y points down
            local hx, hy = sx(px[i]), sy(py[i])
            local tx, ty = hx - dx * len, hy - dy * len
            local nx, ny = -dy * half, dx * half
            g.polygon("fill", tx + nx, ty + ny, hx + nx, hy + ny, hx - nx, hy - ny, tx - nx, ty - ny)
        end
    end

    love.timer.step()
    local start = love.timer.getTime()
    local nextBeat = start
    local frames = 0
    return function()
        love.event.pump()
        for name in love.event.poll() do
            if name == "quit" then return 0 end
        end
        local now = love.timer.getTime()
        if now - start >= seconds then
            T.printCheck("frames", frames)
            io.flush()
            return 0
        end
        update(love.timer.step())
        if g.isActive() then
            draw()
            g.present()
        end
        frames = frames + 1
        -- 60 Hz even where vsync does not hold the present back (a virtual
        -- display): sleep to the next beat, as the game does.
        if pace then
            nextBeat = math.max(nextBeat + 1 / 60, love.timer.getTime() - 1 / 60)
            local wait = nextBeat - love.timer.getTime()
            if wait > 0 then love.timer.sleep(wait) end
        end
    end
end
