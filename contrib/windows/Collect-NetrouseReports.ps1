<#
.SYNOPSIS
Runs netrouse.exe --json on many Windows machines over PowerShell
remoting and saves one report per machine, for netrouse-summary.

.EXAMPLE
.\Collect-NetrouseReports.ps1 -ComputerName (Get-Content hosts.txt) -NetrousePath .\netrouse.exe -OutputFolder reports
netrouse-summary.exe --html fleet.html reports
#>
param(
    [Parameter(Mandatory = $true)][string[]]$ComputerName,
    [Parameter(Mandatory = $true)][string]$NetrousePath,
    [Parameter(Mandatory = $true)][string]$OutputFolder,
    [System.Management.Automation.PSCredential]$Credential
)
$ErrorActionPreference = 'Stop'
New-Item -ItemType Directory -Force -Path $OutputFolder | Out-Null
$utf8 = New-Object System.Text.UTF8Encoding $false

foreach ($computer in $ComputerName) {
    # The host name becomes a file name: characters that would make it a
    # path (or an invalid name) are replaced.
    $safeName = $computer -replace '[\\/:*?"<>|]', '_'
    try {
        $sessionArguments = @{ ComputerName = $computer }
        if ($Credential) { $sessionArguments.Credential = $Credential }
        $session = New-PSSession @sessionArguments
        try {
            $remoteFolder = Invoke-Command -Session $session -ScriptBlock {
                $folder = Join-Path $env:TEMP ('netrouse-' + [guid]::NewGuid().ToString())
                New-Item -ItemType Directory -Path $folder | Out-Null
                $folder
            }
            Copy-Item -ToSession $session -Path $NetrousePath -Destination $remoteFolder
            $result = Invoke-Command -Session $session -ArgumentList $remoteFolder -ScriptBlock {
                param($folder)
                # Read as UTF-8 from the process itself: PowerShell 5.1 would
                # decode a native program's output in the console's code page.
                $start = New-Object System.Diagnostics.ProcessStartInfo
                $start.FileName = Join-Path $folder 'netrouse.exe'
                $start.Arguments = '--json'
                $start.UseShellExecute = $false
                $start.RedirectStandardOutput = $true
                $start.StandardOutputEncoding = [System.Text.Encoding]::UTF8
                $process = [System.Diagnostics.Process]::Start($start)
                $json = $process.StandardOutput.ReadToEnd()
                $process.WaitForExit()
                Remove-Item -Recurse -Force -Path $folder
                [pscustomobject]@{ Status = $process.ExitCode; Json = $json }
            }
            $file = Join-Path $OutputFolder ($safeName + '.json')
            [System.IO.File]::WriteAllText($file, $result.Json, $utf8)
            Write-Output ('{0}: status {1}, {2}' -f $computer, $result.Status, $file)
        } finally {
            Remove-PSSession $session
        }
    } catch {
        # One machine that cannot be reached does not stop the others.
        Write-Warning ('{0}: {1}' -f $computer, $_.Exception.Message)
    }
}
