-- The sword rain (level 10) on LÖVE's physics, for the sword rain benchmark:
-- the same bodies, the same 0.02 s step and solver iterations and the same
-- game logic as the game's level, timed per frame as the benchmark times the
-- game:
--   played  five runs of 59 s of the level with the shield held over the
--           character, the swords falling where the game's fell; frames
--           grouped by the number of swords alive;
--   busy    a sword kept alive under every one of the seven clouds.
-- Arguments (KEY=VALUE): places=DIGITS[,DIGITS...] (the cloud, 0 to 6, of each
-- sword the game dropped, one list per run; the last list serves the runs
-- after it). Prints "figure" and "check" lines (see ../common/timing.lua).
local T = dofile(love.filesystem.getSource() .. "/../common/timing.lua")

local DT = 1 / 60
local STEP = 0.02
local SLACK = 1e-7
local PLACES = 7
local RUNS = 5
local PLAYED_FRAMES = 59 * 60
local BUSY_FRAMES = 20000

local function newRain(places)
    love.physics.setMeter(1)
    local world = love.physics.newWorld(0, -9.81, true)
    local s = {
        world = world, frame = 0, gameTime = 0, accumulator = 0,
        timer = T.float(0), mainTimer = T.float(60), fallen = false, label = "",
        places = places or "", dropped = 0, swords = {},
        made = 0, burst = 0, restarts = 0,
        swordShape = love.physics.newRectangleShape(0.3, 1.6),
    }
    local ground = love.physics.newBody(world, 0, -4.6, "static")
    love.physics.newFixture(ground, love.physics.newRectangleShape(18, 1.2), 1):setUserData({tag = "ground"})
    -- The character: a trigger that a sword must not reach.
    local player = love.physics.newBody(world, 0, -3.45, "static")
    local pf = love.physics.newFixture(player, love.physics.newRectangleShape(1.2, 1.3), 1)
    pf:setSensor(true)
    pf:setUserData({tag = "safe"})
    -- The shield, held over the character.
    local shield = love.physics.newBody(world, 0, -1.6, "kinematic")
    shield:setGravityScale(0)
    shield:setAngularDamping(0.05)
    shield:setFixedRotation(true)
    love.physics.newFixture(shield, love.physics.newRectangleShape(3.6, 0.3), 1):setUserData({tag = "sword"})
    s.shield = shield

    world:setCallbacks(function(a, b)
        local ua, ub = a:getUserData(), b:getUserData()
        local trigger = a:isSensor() or b:isSensor()
        for pass = 1, 2 do
            local me, other = ua, ub
            if pass == 2 then me, other = ub, ua end
            if me.body then  -- a sword
                if not trigger and other.tag == "sword" and not me.burstAt then
                    me.burstAt = s.gameTime + 0.2
                    me.burstFrame = s.frame
                    s.burst = s.burst + 1
                elseif trigger and other.tag == "safe" then
                    s.restarts = s.restarts + 1
                end
            end
        end
    end)
    return s
end

local function newSword(s, place)
    local x = -6.6 + 2.2 * place
    local b = love.physics.newBody(s.world, x, 2.5, "dynamic")
    local f = love.physics.newFixture(b, s.swordShape, 1)
    f:setFriction(0.4)
    b:setAngularDamping(0.05)
    b:setFixedRotation(true)
    b:setMass(0.3)
    local sword = {tag = "sword", body = b, removeAt = s.gameTime + 2}
    f:setUserData(sword)
    s.swords[#s.swords + 1] = sword
    s.made = s.made + 1
    return sword
end

local function frame(s)
    s.gameTime = s.gameTime + DT
    s.accumulator = s.accumulator + DT
    while s.accumulator + 1e-9 >= STEP do
        s.accumulator = s.accumulator - STEP
        local shield = s.shield
        shield:setLinearVelocity(0, 0)
        shield:setAwake(true)
        s.world:update(STEP, 8, 3)
    end

    -- The level: the countdown and a sword about every 1.5 s.
    local timer, mainTimer = s.timer, s.mainTimer
    timer[0] = timer[0] + DT
    mainTimer[0] = mainTimer[0] - DT
    s.label = "Time Left: " .. T.whole(mainTimer[0])
    if timer[0] >= 1 and not s.fallen then
        s.dropped = s.dropped + 1
        newSword(s, tonumber(s.places:sub(s.dropped, s.dropped)) or 3)
        timer[0] = 0
        s.fallen = true
    elseif timer[0] >= 1.5 then
        s.fallen = false
    end

    -- Bursts that are over, and swords whose two seconds are up.
    local now = s.gameTime + SLACK
    local swords = s.swords
    for i = #swords, 1, -1 do
        local w = swords[i]
        if now >= w.removeAt or (w.burstAt and s.frame > w.burstFrame and now >= w.burstAt) then
            w.body:destroy()
            w.dead = true
            swords[i] = swords[#swords]
            swords[#swords] = nil
        end
    end
    s.frame = s.frame + 1
end

function love.run()
    local opt = T.options()
    local lists = {}
    for list in (opt.places or ""):gmatch("[^,]+") do lists[#lists + 1] = list end

    local byCount = {}
    for n = 0, PLACES do byCount[n] = T.newSamples(RUNS * PLAYED_FRAMES) end
    local getTime = love.timer.getTime
    local made, burst, restarts = 0, 0, 0
    for run = 1, RUNS do
        local s = newRain(lists[math.min(run, #lists)])
        frame(s)  -- the level's first frame, before the shield is in place
        for _ = 1, PLAYED_FRAMES do
            local t0 = getTime()
            frame(s)
            local t = getTime() - t0
            local group = byCount[#s.swords]
            group.n = group.n + 1
            group[group.n] = t
        end
        made, burst, restarts = made + s.made, burst + s.burst, restarts + s.restarts
    end
    T.printCheck("played_swords", made)
    T.printCheck("played_burst", burst)
    T.printCheck("played_restarts", restarts)
    for n = 0, PLACES do
        if byCount[n].n > 0 then T.printFigure("played_" .. n, byCount[n]) end
    end

    local s = newRain("")
    frame(s)
    local alive = {}
    local full = T.newSamples(BUSY_FRAMES)
    for _ = 1, BUSY_FRAMES do
        s.timer[0] = -100
        s.mainTimer[0] = 60
        for p = 1, PLACES do
            if not alive[p] or alive[p].dead then alive[p] = newSword(s, p - 1) end
        end
        local t0 = getTime()
        frame(s)
        local t = getTime() - t0
        if #s.swords == PLACES then
            full.n = full.n + 1
            full[full.n] = t
        end
    end
    T.printCheck("busy_swords", s.made)
    T.printCheck("busy_burst", s.burst)
    T.printCheck("busy_restarts", s.restarts)
    T.printFigure("busy", full)
    io.flush()
    return function() return 0 end
end
