-- The survival arena (level 8) on LÖVE's physics, for the arena benchmark:
-- the same bodies, the same 0.02 s step and solver iterations, the same
-- input and the same game logic as the game's level, timed per frame in the
-- same phases as the benchmark times the game:
--   start   the first 180 frames of the level played by its replay;
--   busiest after 1500 more frames, the player made unbeatable at 16 s and
--           every chaser sent in again from farther away, 150 frames;
--   quiet   the same bodies with nothing acting but the player's controller.
-- Arguments (KEY=VALUE): replay=FILE (the level's replay), drops=DIGITS (the
-- game's drops in order: 1 one box in the middle, 2 a box at each side).
-- Prints "figure" and "check" lines on stdout (see ../common/timing.lua).
local T = dofile(love.filesystem.getSource() .. "/../common/timing.lua")

local DT = 1 / 60         -- the frame time of a headless run
local STEP = 0.02         -- the fixed physics step
local GRAVITY = -9.81
local SLACK = 1e-7        -- waits end this close to their time, as in the game
local sqrt, atan2, cos, sin = math.sqrt, math.atan2, math.cos, math.sin

local CHASER_X = {-12, -28, -55, -90, -130, 14, 40, 70, 110, 150}

-- Replay lines the level's replay uses: "F key down|up Left|Right|Up" and
-- "F pointer down|move world X Y"; states last until changed.
local function readReplay(path)
    local events = {}
    local f = assert(io.open(path, "r"), "cannot read the replay " .. tostring(path))
    for line in f:lines() do
        local frame, rest = line:match("^(%d+)%s+(.*)$")
        if frame then
            frame = tonumber(frame)
            local e
            local dir, key = rest:match("^key (%a+) (%a+)")
            if dir then
                e = {key = key, down = dir == "down"}
            else
                local what, x, y = rest:match("^pointer (%a+) world (%S+) (%S+)")
                if what then e = {pointer = what, x = tonumber(x), y = tonumber(y)} end
            end
            if e then
                events[frame] = events[frame] or {}
                table.insert(events[frame], e)
            end
        end
    end
    f:close()
    return events
end

-- Moves `o` toward (tx, ty) by at most `maxStep`; true when it moved.
local function moveToward(o, tx, ty, maxStep)
    local dx, dy = tx - o.x, ty - o.y
    if dx == 0 and dy == 0 then return false end
    local d = sqrt(dx * dx + dy * dy)
    if d <= maxStep then
        o.x, o.y = tx, ty
    else
        o.x, o.y = o.x + dx / d * maxStep, o.y + dy / d * maxStep
    end
    return true
end

local function removeAt(list, i)
    local n = #list
    list[i] = list[n]
    list[n] = nil
end

-- Destroys the bodies in `list` whose time is up.
local function removeDue(list, now)
    for i = #list, 1, -1 do
        if now >= list[i].removeAt then
            list[i].body:destroy()
            removeAt(list, i)
        end
    end
end

-- A body as the game makes one from a RigidBody and one collider.
local function dynamicBody(world, x, y, shape, mass, sensor, gravityScale, damping)
    local b = love.physics.newBody(world, x, y, "dynamic")
    local f = love.physics.newFixture(b, shape, 1)
    f:setFriction(0.4)
    f:setSensor(sensor)
    b:setGravityScale(gravityScale)
    b:setLinearDamping(damping)
    b:setAngularDamping(0.05)
    b:setFixedRotation(true)
    b:setMass(mass)
    return b, f
end

local function staticBox(world, x, y, w, h, tag)
    local b = love.physics.newBody(world, x, y, "static")
    local f = love.physics.newFixture(b, love.physics.newRectangleShape(w, h), 1)
    f:setFriction(0.4)
    f:setUserData({tag = tag or ""})
    return b
end

local function newArena(replay, drops, keptCopies)
    love.physics.setMeter(1)
    local world = love.physics.newWorld(0, GRAVITY, true)
    local s = {
        world = world, frame = 0, gameTime = 0, accumulator = 0,
        events = replay and readReplay(replay) or {}, drops = drops or "", dropIndex = 0,
        left = false, right = false, up = false, held = false, px = 0, py = 0,
        chasers = {}, bullets = {}, boxes = {}, flashes = {},
        health = 3, healthTimer = T.float(0), speed = 0, grounded = false, burst = 0, pointsLost = 0,
        shotBusy = false, shotFreeAt = 0, shotFrame = -1, boxBusy = false, boxFreeAt = 0, boxFrame = -1,
        countdown = T.float(30), label = "", acting = true,
        bulletShape = love.physics.newCircleShape(0.12),
        boxShape = love.physics.newRectangleShape(0.75, 0.75),
        smallBoxShape = love.physics.newRectangleShape(0.6, 0.6),
        chaserShape = love.physics.newCircleShape(0.45),
    }
    staticBox(world, 0, -4.5, 18, 1, "ground")
    staticBox(world, -4.5, -2.5, 1, 3)
    staticBox(world, -4.5, 4, 1, 12)
    staticBox(world, 4.5, -2.5, 1, 3)
    staticBox(world, 4.5, 4, 1, 12)
    staticBox(world, 0, 5.5, 20, 1)

    local player, pf = dynamicBody(world, 0, -3.45, love.physics.newCircleShape(0.5), 0.025, false, 1, 8)
    pf:setFriction(0.2)
    s.playerData = {tag = "Player", player = true}
    pf:setUserData(s.playerData)
    s.player = player
    s.spawner = {x = 0, y = -3.5}

    local function chaser(x, y)
        local b = love.physics.newBody(world, x, y, "kinematic")
        b:setAngularDamping(0.05)
        local f = love.physics.newFixture(b, s.chaserShape, 1)
        f:setFriction(0.4)
        f:setSensor(true)
        local c = {tag = "box", chaser = true, body = b, x = x, y = y, moved = false, explodeAt = nil}
        f:setUserData(c)
        return c
    end
    s.newChaser = chaser
    for _, x in ipairs(CHASER_X) do table.insert(s.chasers, chaser(x, -3.5)) end
    -- The benchmark keeps a switched-off copy of each chaser, to send in later.
    if keptCopies then
        for _, x in ipairs(CHASER_X) do chaser(x, -3.5).body:setActive(false) end
    end

    local function began(a, b)
        local ua, ub = a:getUserData(), b:getUserData()
        if not ua or not ub then return end
        local trigger = a:isSensor() or b:isSensor()
        for pass = 1, 2 do
            local me, other = ua, ub
            if pass == 2 then me, other = ub, ua end
            if me.chaser then
                if trigger and (other.tag == "bullet" or other.tag == "Player") and not me.explodeAt then
                    me.explodeAt = s.gameTime + 0.05
                    me.explodeFrame = s.frame
                end
            elseif me.player then
                if trigger and other.tag == "box" then
                    s.health = s.health - 1
                    s.pointsLost = s.pointsLost + 1
                end
                if not trigger and other.tag == "ground" then s.grounded = true end
            end
        end
    end
    local function ended(a, b)
        local ua, ub = a:getUserData(), b:getUserData()
        if not ua or not ub or a:isSensor() or b:isSensor() then return end
        if (ua.player and ub.tag == "ground") or (ub.player and ua.tag == "ground") then s.grounded = false end
    end
    world:setCallbacks(began, ended)
    return s
end

local function fire(s, gx, gy, angle)
    local c, sn = cos(angle), sin(angle)
    local mx, my = gx + c * 0.95 - sn * 0.1, gy + sn * 0.95 + c * 0.1
    local b, f = dynamicBody(s.world, mx, my, s.bulletShape, 0.05, true, 0, 8)
    b:setAngle(angle)
    local bullet = {tag = "bullet", body = b, ix = c * 10 * STEP, iy = sn * 10 * STEP, removeAt = s.gameTime + 0.5}
    f:setUserData(bullet)
    s.bullets[#s.bullets + 1] = bullet
    -- The muzzle flash's copy: drawing only, no body.
    s.flashes[#s.flashes + 1] = {x = mx, y = my, angle = angle, removeAt = s.gameTime + 0.5}
    s.shotBusy, s.shotFreeAt, s.shotFrame = true, s.gameTime + 0.1, s.frame
end

local function drop(s, shape, x, y)
    local b, f = dynamicBody(s.world, x, y, shape, 0.2, true, 0.5, 0)
    local box = {tag = "box", body = b, removeAt = s.gameTime + 3}
    f:setUserData(box)
    s.boxes[#s.boxes + 1] = box
end

local function frame(s)
    -- 1. Input.
    local events = s.events[s.frame]
    if events then
        for _, e in ipairs(events) do
            if e.key == "Left" then s.left = e.down
            elseif e.key == "Right" then s.right = e.down
            elseif e.key == "Up" then s.up = e.down
            elseif e.pointer then
                s.px, s.py = e.x, e.y
                if e.pointer == "down" then s.held = true end
            end
        end
    end
    s.gameTime = s.gameTime + DT

    -- 2. Fixed steps: the character's walk and fall, the shots' push,
    -- chasers moved by the logic, one step.
    s.accumulator = s.accumulator + DT
    while s.accumulator + 1e-9 >= STEP do
        s.accumulator = s.accumulator - STEP
        local player = s.player
        if s.right then player:applyForce(1, 0) end
        if s.left then
            local _, vy = player:getLinearVelocity()
            player:setLinearVelocity(-5, vy)
        end
        local vx, vy = player:getLinearVelocity()
        if vy < 0 then
            player:setLinearVelocity(vx, vy + GRAVITY * 1.5 * STEP)
        elseif vy > 0 and s.up then
            player:setLinearVelocity(vx, vy + GRAVITY * STEP)
        end
        local bullets = s.bullets
        for i = 1, #bullets do
            local b = bullets[i]
            b.body:applyLinearImpulse(b.ix, b.iy)
        end
        local chasers = s.chasers
        for i = 1, #chasers do
            local c = chasers[i]
            if c.moved then
                c.body:setPosition(c.x, c.y)
                c.body:setAwake(true)
                c.moved = false
            end
        end
        s.world:update(STEP, 8, 3)
    end

    -- 4. Per-frame logic.
    local player = s.player
    local px, py = player:getPosition()
    if not s.acting then return end

    local timer = s.healthTimer
    timer[0] = timer[0] + DT
    if timer[0] >= 0 then s.speed = 3 end
    if timer[0] >= 5 then s.speed = 5 end
    if timer[0] >= 10 then s.speed = 7 end
    if timer[0] >= 15 then s.speed = 8 end

    local gx, gy = px, py - 0.08
    local angle = atan2(s.py - gy, s.px - gx)
    if s.held and not s.shotBusy then fire(s, gx, gy, angle) end

    local countdown = s.countdown
    countdown[0] = countdown[0] - DT
    s.label = T.whole(countdown[0]) .. " Seconds"
    moveToward(s.spawner, px, py, 2 * DT)
    if not s.boxBusy then
        s.boxBusy, s.boxFreeAt, s.boxFrame = true, s.gameTime + 2, s.frame
        s.dropIndex = s.dropIndex + 1
        local sx, sy = s.spawner.x, s.spawner.y + 5.5
        if s.drops:sub(s.dropIndex, s.dropIndex) == "1" then
            drop(s, s.boxShape, sx, sy)
        else
            drop(s, s.smallBoxShape, sx - 2.1, sy)
            drop(s, s.smallBoxShape, sx + 2.1, sy)
        end
    end

    local chasers, step = s.chasers, s.speed * DT
    for i = 1, #chasers do
        local c = chasers[i]
        if moveToward(c, px, py, step) then c.moved = true end
    end

    -- 5. Waits that are over.
    local now = s.gameTime + SLACK
    if s.shotBusy and s.frame > s.shotFrame and now >= s.shotFreeAt then s.shotBusy = false end
    if s.boxBusy and s.frame > s.boxFrame and now >= s.boxFreeAt then s.boxBusy = false end

    -- 6. Removals.
    for i = #chasers, 1, -1 do
        local c = chasers[i]
        if c.explodeAt and s.frame > c.explodeFrame and now >= c.explodeAt then
            c.body:destroy()
            removeAt(chasers, i)
            s.burst = s.burst + 1
        end
    end
    removeDue(s.bullets, now)
    removeDue(s.boxes, now)
    local flashes = s.flashes
    for i = #flashes, 1, -1 do
        if now >= flashes[i].removeAt then removeAt(flashes, i) end
    end
    s.frame = s.frame + 1
end

local function activeBodies(world)
    local n = 0
    for _, b in ipairs(world:getBodies()) do
        if b:isActive() then n = n + 1 end
    end
    return n
end

function love.run()
    local opt = T.options()
    local s = newArena(opt.replay, opt.drops, true)
    local step = function() frame(s) end

    local start = T.newSamples(180)
    T.run(step, 180, start)
    T.printCheck("start_chasers_left", #s.chasers)
    T.run(step, 1500)
    T.printCheck("player_x", s.player:getX())
    T.printCheck("chasers_burst", s.burst)
    T.printCheck("points_lost", s.pointsLost)

    s.health = 1000000
    s.healthTimer[0] = 16
    for i = 0, #CHASER_X - 1 do
        local side = i % 2 == 1 and 1 or -1
        table.insert(s.chasers, s.newChaser(side * (24 + 3 * i), 2.5))
    end
    T.printCheck("busiest_shots", #s.bullets)
    T.printCheck("busiest_boxes", #s.chasers + #s.boxes)
    T.printCheck("busiest_bodies", activeBodies(s.world))
    local busiest = T.newSamples(150)
    T.run(step, 150, busiest)
    T.printCheck("busiest_boxes_after", #s.chasers + #s.boxes)
    T.printCheck("busiest_contacts_after", s.world:getContactCount())

    local still = newArena(nil, "", false)
    still.acting = false
    local quietStep = function() frame(still) end
    T.run(quietStep, 60)
    local quiet = T.newSamples(600)
    T.run(quietStep, 600, quiet)

    T.printFigure("start", start)
    T.printFigure("busiest", busiest)
    T.printFigure("quiet", quiet)
    io.flush()
    return function() return 0 end
end
