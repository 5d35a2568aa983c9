-- luakit's userconf.lua for the tests, read by Debian's own rc.lua before it
-- opens the first window. It starts on about:blank instead of luakit's home
-- page on the web. Once luakit://history/ has loaded and its script has
-- listed the rows, it writes the rows the page shows, top row first, to
-- history-page.txt in luakit's cache folder: one line each, the link's
-- address and its text, each percent-encoded, a space between; then it
-- renames the file to history-page.txt.done.
local settings = require "settings"
local webview = require "webview"

settings.window.home_page = "about:blank"

local page_file = luakit.cache_dir .. "/history-page.txt"
local read_rows = [=[
(function () {
    const links = document.querySelectorAll('#results .item .title a');
    return Array.from(links, a => encodeURIComponent(a.getAttribute('href')) + ' ' +
                                   encodeURIComponent(a.textContent)).join('\n');
})()
]=]

webview.add_signal("init", function (view)
    view:add_signal("load-status", function (v, status)
        if status ~= "finished" or not string.find(v.uri or "", "^luakit://history") then return end
        -- The page asks luakit for its rows once loaded; they are shown well
        -- within this time.
        local wait = timer{ interval = 2000 }
        wait:add_signal("timeout", function ()
            wait:stop()
            v:eval_js(read_rows, { callback = function (rows)
                local f = io.open(page_file, "w")
                f:write(rows or "")
                f:close()
                os.rename(page_file, page_file .. ".done")
            end })
        end)
        wait:start()
    end)
end)
